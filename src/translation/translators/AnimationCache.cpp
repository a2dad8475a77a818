#include "AnimationCache.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "DecodeBudget.h"

namespace
{

struct Entry {
	AnimationCache::Key key;
	int32 frame = -1;
	std::vector<uint8> canvas; // packed rows, width * 4 bytes each
};

std::mutex sLock;
Entry sEntry;

} // namespace

struct AnimationCache::Digest::Hash {
	QCryptographicHash hash{QCryptographicHash::Blake2b_160};
};

AnimationCache::Digest::Digest() : fHash(std::make_unique<Hash>()) {}

AnimationCache::Digest::~Digest() = default;

void AnimationCache::Digest::Add(const void* bytes, size_t length)
{
	fHash->hash.addData(QByteArrayView(static_cast<const char*>(bytes), qsizetype(length)));
}

std::array<uint8, 20> AnimationCache::Digest::Result()
{
	const QByteArray result = fHash->hash.result();
	std::array<uint8, 20> digest{};
	std::memcpy(digest.data(), result.constData(), std::min(digest.size(), size_t(result.size())));
	return digest;
}

bool AnimationCache::Keeps(int32 width, int32 height)
{
	return width > 0 && height > 0 && uint64(width) * uint64(height) * 4 <= kMaxCanvasBytes;
}

size_t AnimationCache::KeptLength(const Key& key)
{
	std::lock_guard<std::mutex> lock(sLock);
	const Key& kept = sEntry.key;
	return sEntry.frame >= 0 && kept.format == key.format && kept.width == key.width &&
	               kept.height == key.height
	           ? kept.length
	           : 0;
}

int32 AnimationCache::Restore(const Key& key, int32 after, int32 frame, uint8* canvas,
                              size_t stride)
{
	std::lock_guard<std::mutex> lock(sLock);
	if (!(sEntry.key == key) || sEntry.frame <= after || sEntry.frame > frame)
		return -1;
	const size_t rowBytes = size_t(key.width) * 4;
	for (int32 y = 0; y < key.height; y++)
		std::memcpy(canvas + size_t(y) * stride, sEntry.canvas.data() + size_t(y) * rowBytes,
		            rowBytes);
	return sEntry.frame;
}

void AnimationCache::Store(const Key& key, int32 frame, const uint8* canvas, size_t stride,
                           DecodeBudget& budget, bool clear, int32 x, int32 y, int32 width,
                           int32 height)
{
	if (!Keeps(key.width, key.height))
		return;
	const size_t rowBytes = size_t(key.width) * 4;
	const size_t bytes = rowBytes * size_t(key.height);
	std::lock_guard<std::mutex> lock(sLock);
	if (sEntry.canvas.size() != bytes) {
		sEntry.frame = -1;
		std::vector<uint8>().swap(sEntry.canvas);
		if (!budget.Reserve(DecodeBudget::kScratch, bytes))
			return;
		sEntry.canvas.resize(bytes);
	}
	for (int32 row = 0; row < key.height; row++)
		std::memcpy(sEntry.canvas.data() + size_t(row) * rowBytes, canvas + size_t(row) * stride,
		            rowBytes);
	if (clear) {
		const int32 x0 = std::max(x, 0), y0 = std::max(y, 0);
		const int32 x1 = std::min(x + width, key.width), y1 = std::min(y + height, key.height);
		for (int32 row = y0; row < y1 && x1 > x0; row++)
			std::memset(sEntry.canvas.data() + size_t(row) * rowBytes + size_t(x0) * 4, 0,
			            size_t(x1 - x0) * 4);
	}
	sEntry.key = key;
	sEntry.frame = frame;
}

void AnimationCache::Clear()
{
	std::lock_guard<std::mutex> lock(sLock);
	sEntry = Entry();
}
