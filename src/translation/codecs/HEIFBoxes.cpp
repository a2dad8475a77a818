#include "HEIFBoxes.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32 FourCC(const char (&s)[5])
{
	return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8) |
	       uint32(uint8(s[3]));
}

// How much of an item's data is looked at for in-band parameter sets and sequence headers, which
// come first.
constexpr size_t kHeaderBytes = size_t(64) << 10;
// Derived images made of derived images: deeper than this is refused.
constexpr int kMaxDepth = 4;

// Big-endian fields of a byte range; reading past the end sets `failed` and yields zeros.
class Bytes
{
public:
	Bytes(const uint8* data, size_t size) : fData(data), fSize(size) {}

	uint64 Get(size_t bytes)
	{
		uint64 value = 0;
		if (bytes > fSize - std::min(fAt, fSize)) {
			fFailed = true;
			fAt = fSize;
			return 0;
		}
		for (size_t i = 0; i < bytes; i++)
			value = (value << 8) | fData[fAt++];
		return value;
	}
	uint32 U8() { return uint32(Get(1)); }
	uint32 U16() { return uint32(Get(2)); }
	uint32 U32() { return uint32(Get(4)); }
	void Skip(size_t bytes)
	{
		if (bytes > fSize - fAt) {
			fFailed = true;
			fAt = fSize;
		} else {
			fAt += bytes;
		}
	}
	size_t Left() const { return fSize - fAt; }
	const uint8* Here() const { return fData + fAt; }
	bool Failed() const { return fFailed; }

private:
	const uint8* fData;
	size_t fSize;
	size_t fAt = 0;
	bool fFailed = false;
};

// A box inside `parent`: its type and its payload (after the size and type).
struct Box {
	uint32 type = 0;
	Bytes payload{nullptr, 0};
};

bool NextBox(Bytes& parent, Box* box)
{
	if (parent.Left() < 8)
		return false;
	uint64 size = parent.U32();
	box->type = parent.U32();
	size_t header = 8;
	if (size == 1) {
		size = parent.Get(8);
		header = 16;
	} else if (size == 0) {
		size = parent.Left() + header;
	}
	if (parent.Failed() || size < header || size - header > parent.Left())
		return false;
	box->payload = Bytes(parent.Here(), size_t(size - header));
	parent.Skip(size_t(size - header));
	return true;
}

// Bits of a coded stream, most significant first; reading past the end yields zeros and sets
// `failed`.
class Bits
{
public:
	explicit Bits(std::vector<uint8> data) : fData(std::move(data)) {}

	uint32 Get(int count)
	{
		uint32 value = 0;
		for (int i = 0; i < count; i++) {
			if (fAt >= fData.size() * 8) {
				fFailed = true;
				return 0;
			}
			value = (value << 1) | ((fData[fAt / 8] >> (7 - fAt % 8)) & 1);
			fAt++;
		}
		return value;
	}
	// Exp-Golomb (HEVC's ue(v)); values past 32 bits fail.
	uint32 UE()
	{
		int zeros = 0;
		while (Get(1) == 0 && !fFailed)
			if (++zeros > 31) {
				fFailed = true;
				return 0;
			}
		return zeros == 0 ? 0 : (uint32(1) << zeros) - 1 + Get(zeros);
	}
	// AV1's uvlc().
	uint32 UVLC()
	{
		int zeros = 0;
		while (Get(1) == 0 && !fFailed)
			zeros++;
		if (zeros >= 32)
			return UINT32_MAX;
		return Get(zeros) + (uint32(1) << zeros) - 1;
	}
	bool Failed() const { return fFailed; }

private:
	std::vector<uint8> fData;
	size_t fAt = 0;
	bool fFailed = false;
};

struct Size {
	uint64 width = 0;
	uint64 height = 0;
};

// An HEVC sequence parameter set NAL unit (its two-byte header included): the coded picture size.
bool ParseSPS(const uint8* nal, size_t size, Size* out)
{
	std::vector<uint8> rbsp;
	int zeros = 0;
	for (size_t i = 2; i < size; i++) {
		if (zeros >= 2 && nal[i] == 3) {
			zeros = 0; // emulation prevention
			continue;
		}
		rbsp.push_back(nal[i]);
		zeros = nal[i] == 0 ? zeros + 1 : 0;
	}
	Bits bits(std::move(rbsp));
	bits.Get(4); // sps_video_parameter_set_id
	const int subLayers = int(bits.Get(3));
	bits.Get(1);
	bits.Get(32); // profile space, tier, profile, and the compatibility flags
	bits.Get(32);
	bits.Get(24); // constraint flags
	bits.Get(8);  // general_level_idc
	bool profile[8] = {}, level[8] = {};
	for (int i = 0; i < subLayers; i++) {
		profile[i] = bits.Get(1) != 0;
		level[i] = bits.Get(1) != 0;
	}
	if (subLayers > 0)
		for (int i = subLayers; i < 8; i++)
			bits.Get(2);
	for (int i = 0; i < subLayers; i++) {
		if (profile[i]) {
			bits.Get(32);
			bits.Get(32);
			bits.Get(24);
		}
		if (level[i])
			bits.Get(8);
	}
	bits.UE(); // sps_seq_parameter_set_id
	if (bits.UE() == 3)
		bits.Get(1); // separate_colour_plane_flag
	out->width = bits.UE();
	out->height = bits.UE();
	return !bits.Failed();
}

// How an AV1 stream codes its samples: the profile, the depth (high_bitdepth, twelve_bit), one
// plane or three, the chroma subsampling. The av1C box repeats it (AV1CFormat).
struct AV1Format {
	uint32 profile = 0;
	uint32 high = 0, twelve = 0, mono = 0;
	uint32 subX = 0, subY = 0;
	bool operator==(const AV1Format&) const = default;
};

AV1Format AV1CFormat(const std::vector<uint8>& config)
{
	AV1Format f;
	f.profile = config[1] >> 5;
	f.high = (config[2] >> 6) & 1;
	f.twelve = (config[2] >> 5) & 1;
	f.mono = (config[2] >> 4) & 1;
	f.subX = (config[2] >> 3) & 1;
	f.subY = (config[2] >> 2) & 1;
	return f;
}

// An AV1 sequence header OBU's payload: the largest frame size and how the samples are coded.
bool ParseSequenceHeader(const uint8* payload, size_t size, Size* out, AV1Format* format)
{
	Bits bits(std::vector<uint8>(payload, payload + size));
	const uint32 profile = bits.Get(3);
	bits.Get(1);                           // still_picture
	const bool reduced = bits.Get(1) != 0; // reduced_still_picture_header
	if (reduced) {
		bits.Get(5); // seq_level_idx
	} else {
		bool decoderModel = false;
		int delayBits = 0;
		if (bits.Get(1) != 0) { // timing_info_present_flag
			bits.Get(32);
			bits.Get(32);
			if (bits.Get(1) != 0)
				bits.UVLC();
			decoderModel = bits.Get(1) != 0;
			if (decoderModel) {
				delayBits = int(bits.Get(5)) + 1;
				bits.Get(32);
				bits.Get(5);
				bits.Get(5);
			}
		}
		const bool displayDelay = bits.Get(1) != 0;
		const int points = int(bits.Get(5)) + 1;
		for (int i = 0; i < points && !bits.Failed(); i++) {
			bits.Get(12);
			if (bits.Get(5) > 7)
				bits.Get(1);
			if (decoderModel && bits.Get(1) != 0) {
				bits.Get(delayBits);
				bits.Get(delayBits);
				bits.Get(1);
			}
			if (displayDelay && bits.Get(1) != 0)
				bits.Get(4);
		}
	}
	const int widthBits = int(bits.Get(4)) + 1;
	const int heightBits = int(bits.Get(4)) + 1;
	out->width = uint64(bits.Get(widthBits)) + 1;
	out->height = uint64(bits.Get(heightBits)) + 1;
	if (!reduced && bits.Get(1) != 0) { // frame_id_numbers_present_flag
		bits.Get(4);
		bits.Get(3);
	}
	bits.Get(3); // 128 x 128 superblocks, filter intra, intra edge filter
	if (!reduced) {
		bits.Get(4); // interintra and masked compound, warped motion, dual filter
		const bool orderHint = bits.Get(1) != 0;
		if (orderHint)
			bits.Get(2); // jnt_comp, ref_frame_mvs
		uint32 screenContent = 2;
		if (bits.Get(1) == 0) // seq_choose_screen_content_tools
			screenContent = bits.Get(1);
		if (screenContent > 0 && bits.Get(1) == 0) // seq_choose_integer_mv
			bits.Get(1);
		if (orderHint)
			bits.Get(3);
	}
	bits.Get(3); // superres, cdef, restoration
	// color_config
	format->profile = profile;
	format->high = bits.Get(1);
	format->twelve = profile == 2 && format->high != 0 ? bits.Get(1) : 0;
	format->mono = profile == 1 ? 0 : bits.Get(1);
	uint32 primaries = 2, transfer = 2, matrix = 2;
	if (bits.Get(1) != 0) { // color_description_present_flag
		primaries = bits.Get(8);
		transfer = bits.Get(8);
		matrix = bits.Get(8);
	}
	if (format->mono != 0) {
		format->subX = format->subY = 1;
	} else if (primaries == 1 && transfer == 13 && matrix == 0) { // sRGB: 4:4:4
		format->subX = format->subY = 0;
	} else {
		bits.Get(1); // color_range
		if (profile == 0) {
			format->subX = format->subY = 1;
		} else if (profile == 1) {
			format->subX = format->subY = 0;
		} else if (format->twelve != 0) {
			format->subX = bits.Get(1);
			format->subY = format->subX != 0 ? bits.Get(1) : 0;
		} else {
			format->subX = 1;
			format->subY = 0;
		}
	}
	return !bits.Failed();
}

// The largest picture of the HEVC parameter sets in an hvcC payload and in the length-prefixed
// NAL units of an item's data; false when one cannot be read.
bool HEVCSize(const std::vector<uint8>& config, const std::vector<uint8>& data, Size* size)
{
	auto add = [size](const uint8* nal, size_t length) {
		if (length < 2 || ((nal[0] >> 1) & 0x3f) != 33)
			return true;
		Size sps;
		if (!ParseSPS(nal, length, &sps))
			return false;
		size->width = std::max(size->width, sps.width);
		size->height = std::max(size->height, sps.height);
		return true;
	};
	Bytes c(config.data(), config.size());
	c.Skip(22);
	const uint32 arrays = c.U8();
	for (uint32 a = 0; a < arrays && !c.Failed(); a++) {
		c.U8();
		const uint32 count = c.U16();
		for (uint32 n = 0; n < count && !c.Failed(); n++) {
			const size_t length = c.U16();
			if (length > c.Left())
				return false;
			if (!add(c.Here(), length))
				return false;
			c.Skip(length);
		}
	}
	if (c.Failed())
		return false;
	Bytes d(data.data(), data.size());
	while (d.Left() >= 4) {
		const size_t length = d.U32();
		if (length > d.Left())
			break; // past what was read of the data
		if (!add(d.Here(), length))
			return false;
		d.Skip(length);
	}
	return true;
}

// The largest frame of the AV1 sequence headers in the configuration OBUs of an av1C payload and
// in an item's data; false when one cannot be read or codes its samples otherwise than the av1C
// box says (the decoder's picture would not be the one its size was reckoned for).
bool AV1Size(const std::vector<uint8>& config, const std::vector<uint8>& data, Size* size)
{
	if (config.size() < 4)
		return false;
	const AV1Format declared = AV1CFormat(config);
	auto scan = [size, &declared](const uint8* obus, size_t length) {
		Bytes b(obus, length);
		while (b.Left() > 0) {
			const uint32 header = b.U8();
			const uint32 type = (header >> 3) & 15;
			if ((header & 4) != 0)
				b.U8(); // extension
			size_t payload = b.Left();
			if ((header & 2) != 0) { // obu_has_size_field: leb128
				payload = 0;
				for (int i = 0; i < 8; i++) {
					const uint32 byte = b.U8();
					payload |= size_t(byte & 0x7f) << (7 * i);
					if ((byte & 0x80) == 0)
						break;
				}
			}
			if (b.Failed() || payload > b.Left())
				return true; // past what was read
			if (type == 1) {
				Size header;
				AV1Format format;
				if (!ParseSequenceHeader(b.Here(), payload, &header, &format) ||
				    !(format == declared))
					return false;
				size->width = std::max(size->width, header.width);
				size->height = std::max(size->height, header.height);
			}
			b.Skip(payload);
		}
		return true;
	};
	return scan(config.data() + 4, config.size() - 4) && scan(data.data(), data.size());
}

// Reads `size` bytes at `position` without moving the stream.
status_t ReadFully(BPositionIO* io, off_t position, void* buffer, size_t size)
{
	auto* bytes = static_cast<uint8*>(buffer);
	while (size > 0) {
		const ssize_t n = io->ReadAt(position, bytes, size);
		if (n <= 0)
			return B_ILLEGAL_DATA;
		bytes += n;
		size -= size_t(n);
		position += n;
	}
	return B_OK;
}

} // namespace

status_t HEIFBoxes::Read(BPositionIO* io, off_t base, off_t size)
{
	fIO = io;
	fBase = base;
	fSize = size;
	fItems.clear();
	fReferences.clear();
	fIdat.clear();
	// Top-level boxes, up to the meta box.
	off_t at = 0;
	std::vector<uint8> meta;
	while (at + 8 <= size) {
		uint8 header[16];
		if (ReadFully(io, base + at, header, 8) != B_OK)
			return B_ILLEGAL_DATA;
		Bytes h(header, 8);
		uint64 length = h.U32();
		const uint32 type = h.U32();
		off_t headerSize = 8;
		if (length == 1) {
			if (ReadFully(io, base + at + 8, header + 8, 8) != B_OK)
				return B_ILLEGAL_DATA;
			Bytes l(header + 8, 8);
			length = l.Get(8);
			headerSize = 16;
		} else if (length == 0) {
			length = uint64(size - at);
		}
		if (length < uint64(headerSize) || length > uint64(size - at))
			return B_ILLEGAL_DATA;
		if (type == FourCC("meta")) {
			if (length - uint64(headerSize) > kMaxMetaBytes)
				return B_NO_MEMORY;
			meta.resize(size_t(length) - size_t(headerSize));
			if (ReadFully(io, base + at + headerSize, meta.data(), meta.size()) != B_OK)
				return B_ILLEGAL_DATA;
			break;
		}
		at += off_t(length);
	}
	if (meta.size() < 4)
		return B_ILLEGAL_DATA;

	Bytes body(meta.data() + 4, meta.size() - 4); // after the version and flags
	std::vector<std::pair<uint32, Bytes>> properties;
	std::vector<std::pair<uint32, std::vector<uint32>>> associations;
	std::vector<Item> locations;
	Box box;
	// libheif reads the first box of each kind in the meta box (and the first ipco box, but every
	// ipma box): so does this, so that what is checked is what libheif will decode.
	std::vector<uint32> seen;
	auto first = [&seen](uint32 type) {
		if (std::find(seen.begin(), seen.end(), type) != seen.end())
			return false;
		seen.push_back(type);
		return true;
	};
	while (NextBox(body, &box)) {
		Bytes& p = box.payload;
		if ((box.type == FourCC("iinf") || box.type == FourCC("iref") ||
		     box.type == FourCC("iprp") || box.type == FourCC("iloc") ||
		     box.type == FourCC("idat")) &&
		    !first(box.type))
			continue;
		if (box.type == FourCC("iinf")) {
			const uint32 version = p.U8();
			p.Skip(3);
			const uint32 count = version == 0 ? p.U16() : p.U32();
			Box entry;
			for (uint32 i = 0; i < count && NextBox(p, &entry); i++) {
				if (entry.type != FourCC("infe"))
					continue;
				Bytes& e = entry.payload;
				const uint32 v = e.U8();
				e.Skip(3);
				if (v < 2)
					continue;
				Item item;
				item.id = v == 2 ? e.U16() : e.U32();
				e.U16(); // protection index
				item.type = e.U32();
				if (!e.Failed())
					fItems.push_back(std::move(item));
			}
		} else if (box.type == FourCC("iref")) {
			const uint32 version = p.U8();
			p.Skip(3);
			Box entry;
			while (NextBox(p, &entry)) {
				Bytes& e = entry.payload;
				Reference reference;
				reference.type = entry.type;
				reference.from = version == 0 ? e.U16() : e.U32();
				const uint32 count = e.U16();
				for (uint32 i = 0; i < count && !e.Failed(); i++)
					reference.to.push_back(version == 0 ? e.U16() : e.U32());
				if (e.Failed())
					return B_ILLEGAL_DATA;
				fReferences.push_back(std::move(reference));
			}
		} else if (box.type == FourCC("iprp")) {
			Box child;
			while (NextBox(p, &child)) {
				Bytes& c = child.payload;
				if (child.type == FourCC("ipco") && first(child.type)) {
					Box property;
					while (NextBox(c, &property))
						properties.emplace_back(property.type, property.payload);
				} else if (child.type == FourCC("ipma")) {
					const uint32 version = c.U8();
					const uint32 flags = c.U8() << 16 | c.U16();
					const uint32 count = c.U32();
					for (uint32 i = 0; i < count && !c.Failed(); i++) {
						const uint32 id = version < 1 ? c.U16() : c.U32();
						const uint32 n = c.U8();
						std::vector<uint32> indices;
						for (uint32 k = 0; k < n && !c.Failed(); k++)
							indices.push_back((flags & 1) != 0 ? c.U16() & 0x7fff : c.U8() & 0x7f);
						associations.emplace_back(id, std::move(indices));
					}
					if (c.Failed())
						return B_ILLEGAL_DATA;
				}
			}
		} else if (box.type == FourCC("iloc")) {
			const uint32 version = p.U8();
			p.Skip(3);
			const uint32 sizes = p.U16();
			const size_t offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15,
			             baseSize = (sizes >> 4) & 15, indexSize = version > 0 ? sizes & 15 : 0;
			const uint32 count = version < 2 ? p.U16() : p.U32();
			for (uint32 i = 0; i < count && !p.Failed(); i++) {
				const uint32 id = version < 2 ? p.U16() : p.U32();
				int construction = 0;
				if (version > 0)
					construction = int(p.U16() & 15);
				p.U16(); // data reference index
				const uint64 baseOffset = p.Get(baseSize);
				const uint32 extents = p.U16();
				std::vector<Extent> list;
				for (uint32 k = 0; k < extents && !p.Failed(); k++) {
					p.Get(indexSize);
					Extent extent;
					extent.offset = p.Get(offsetSize);
					extent.length = p.Get(lengthSize);
					list.push_back(extent);
				}
				Item location;
				location.id = id;
				location.construction = construction;
				location.base = baseOffset;
				location.extents = std::move(list);
				locations.push_back(std::move(location));
			}
			if (p.Failed())
				return B_ILLEGAL_DATA;
		} else if (box.type == FourCC("idat")) {
			fIdat.assign(p.Here(), p.Here() + p.Left());
		}
	}
	// The boxes may come in any order: locations and properties are matched once all are read.
	// The first item information, location and association of an item count, as for libheif.
	for (Item& location : locations) {
		auto item = std::find_if(fItems.begin(), fItems.end(),
		                         [&](const Item& i) { return i.id == location.id; });
		if (item == fItems.end() || item->located)
			continue;
		item->located = true;
		item->construction = location.construction;
		item->base = location.base;
		item->extents = std::move(location.extents);
	}
	for (const auto& [id, indices] : associations) {
		auto item = std::find_if(fItems.begin(), fItems.end(),
		                         [id = id](const Item& i) { return i.id == id; });
		if (item == fItems.end() || item->associated)
			continue;
		item->associated = true;
		for (const uint32 index : indices) {
			if (index == 0 || index > properties.size())
				continue;
			Bytes property = properties[index - 1].second;
			const uint32 type = properties[index - 1].first;
			if (type == FourCC("ispe")) {
				property.Skip(4);
				item->width = property.U32();
				item->height = property.U32();
			} else if (type == FourCC("hvcC") || type == FourCC("av1C")) {
				item->configType = type;
				item->config.assign(property.Here(), property.Here() + property.Left());
			}
		}
	}
	return B_OK;
}

const HEIFBoxes::Item* HEIFBoxes::Find(uint32 id) const
{
	for (const Item& item : fItems)
		if (item.id == id)
			return &item;
	return nullptr;
}

bool HEIFBoxes::IsAV1Picture(uint32 id) const
{
	const Item* item = Find(id);
	return item != nullptr && item->type == FourCC("av01");
}

std::vector<uint32> HEIFBoxes::Targets(uint32 type, uint32 from) const
{
	// The first reference of the kind from the item, as libheif takes it.
	for (const Reference& r : fReferences)
		if (r.type == type && r.from == from)
			return r.to;
	return {};
}

std::vector<uint32> HEIFBoxes::Sources(uint32 type, uint32 to) const
{
	std::vector<uint32> from;
	for (const Reference& r : fReferences)
		if (r.type == type && std::find(r.to.begin(), r.to.end(), to) != r.to.end())
			from.push_back(r.from);
	return from;
}

bool HEIFBoxes::ReadData(const Item& item, size_t limit, std::vector<uint8>* data) const
{
	data->clear();
	for (const Extent& extent : item.extents) {
		if (data->size() >= limit)
			break;
		const uint64 start = item.base + extent.offset;
		if (start < item.base)
			return false;
		uint64 length = extent.length;
		const uint64 available =
		    item.construction == 1 ? fIdat.size() : uint64(std::max<off_t>(fSize, 0));
		if (start > available)
			return false;
		if (length == 0)
			length = available - start;
		length = std::min<uint64>(length, limit - data->size());
		if (length > available - start)
			return false;
		if (length == 0)
			continue;
		const size_t at = data->size();
		data->resize(at + size_t(length));
		if (item.construction == 1)
			std::memcpy(data->data() + at, fIdat.data() + start, size_t(length));
		else if (item.construction == 0) {
			if (ReadFully(fIO, fBase + off_t(start), data->data() + at, size_t(length)) != B_OK)
				return false;
		} else {
			return false;
		}
	}
	return true;
}

status_t HEIFBoxes::CheckCoded(const Item& item, Plan* plan) const
{
	if (item.width == 0 || item.height == 0)
		return B_ILLEGAL_DATA;
	// HEVC parameter sets come first; an AV1 item is read whole, for every sequence header in it.
	const bool av1 = item.type == FourCC("av01");
	std::vector<uint8> data;
	if (!ReadData(item, av1 ? size_t(std::max<off_t>(fSize, 0)) : kHeaderBytes, &data))
		return B_ILLEGAL_DATA;
	Size coded;
	uint64 slack = 0;
	if (item.type == FourCC("hvc1")) {
		if (item.configType != FourCC("hvcC") || !HEVCSize(item.config, data, &coded))
			return B_ILLEGAL_DATA;
		slack = 63; // coded in whole blocks, cropped by the conformance window
	} else {
		if (item.configType != FourCC("av1C") || !AV1Size(item.config, data, &coded))
			return B_ILLEGAL_DATA;
	}
	if (coded.width > item.width + slack || coded.height > item.height + slack)
		return B_ILLEGAL_DATA;
	const uint64 pixels =
	    std::max(coded.width, uint64(item.width)) * std::max(coded.height, uint64(item.height));
	plan->largestPixels = std::max(plan->largestPixels, pixels);
	plan->decodedPixels += pixels;
	plan->pictures++;
	return B_OK;
}

status_t HEIFBoxes::CheckImage(uint32 id, int depth, Plan* plan) const
{
	const Item* item = Find(id);
	if (item == nullptr || depth > kMaxDepth)
		return B_ILLEGAL_DATA;
	status_t status = B_OK;
	if (item->type == FourCC("hvc1") || item->type == FourCC("av01")) {
		status = CheckCoded(*item, plan);
	} else if (item->type == FourCC("grid") || item->type == FourCC("iovl")) {
		std::vector<uint8> data;
		if (!ReadData(*item, 1024, &data))
			return B_ILLEGAL_DATA;
		Bytes d(data.data(), data.size());
		d.U8(); // version
		const bool wide = (d.U8() & 1) != 0;
		const std::vector<uint32> tiles = Targets(FourCC("dimg"), id);
		uint32 rows = 0, columns = 0;
		if (item->type == FourCC("grid")) {
			rows = d.U8() + 1;
			columns = d.U8() + 1;
		} else {
			d.Skip(8); // the canvas fill colour
		}
		const uint64 width = wide ? d.U32() : d.U16();
		const uint64 height = wide ? d.U32() : d.U16();
		if (d.Failed() || width == 0 || height == 0 || tiles.empty() ||
		    (item->width != 0 && (item->width != width || item->height != height)))
			return B_ILLEGAL_DATA;
		if (item->type == FourCC("grid")) {
			// The tiles, all of one size, cover the canvas with no row or column wholly outside.
			const Item* first = Find(tiles[0]);
			if (tiles.size() != size_t(rows) * columns || first == nullptr)
				return B_ILLEGAL_DATA;
			const uint64 tw = first->width, th = first->height;
			if (tw == 0 || th == 0 || tw * columns < width || tw * (columns - 1) >= width ||
			    th * rows < height || th * (rows - 1) >= height)
				return B_ILLEGAL_DATA;
			for (const uint32 tile : tiles) {
				const Item* t = Find(tile);
				if (t == nullptr || t->width != tw || t->height != th ||
				    (t->type != FourCC("hvc1") && t->type != FourCC("av01")))
					return B_ILLEGAL_DATA;
			}
		}
		for (size_t i = 0; i < tiles.size() && status == B_OK; i++)
			status = CheckImage(tiles[i], depth + 1, plan);
		plan->largestPixels = std::max(plan->largestPixels, width * height);
	} else if (item->type == FourCC("iden")) {
		const std::vector<uint32> source = Targets(FourCC("dimg"), id);
		if (source.size() != 1)
			return B_ILLEGAL_DATA;
		status = CheckImage(source[0], depth + 1, plan);
	} else {
		return B_NO_TRANSLATOR;
	}
	if (status != B_OK)
		return status;
	// The alpha plane (an auxiliary image of this one) is decoded with it.
	for (const uint32 auxiliary : Sources(FourCC("auxl"), id)) {
		const Item* aux = Find(auxiliary);
		if (aux != nullptr && aux->type != FourCC("grid") && aux->type != FourCC("hvc1") &&
		    aux->type != FourCC("av01"))
			continue;
		status = CheckImage(auxiliary, depth + 1, plan);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

status_t HEIFBoxes::Check(uint32 id, Plan* plan) const
{
	*plan = Plan();
	const Item* item = Find(id);
	if (item == nullptr)
		return B_ILLEGAL_DATA;
	const status_t status = CheckImage(id, 0, plan);
	if (status != B_OK)
		return status;
	plan->outputPixels = uint64(item->width) * item->height;
	if (plan->outputPixels == 0)
		plan->outputPixels = plan->largestPixels;
	return B_OK;
}
