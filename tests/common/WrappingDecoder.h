// A decoder for tests: the translators, in this process, read each file through a source the
// test may put in between (a file that stops at a gate, one that counts its reads), so that a test
// can hold a decode in the middle, on the loader's thread, while it looks at what the window does.
// The loader is built with it (ImageLoader's decode step); the wrap may be changed at any time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "DataIO.h"
#include "DecodeObserver.h"
#include "Entry.h"
#include "ImageDecoder.h"
#include "ImageLoader.h"

namespace pictra_test
{

class WrappingDecoder : public ImageDecoder
{
public:
	// The source the translators read for `ref` instead of `source` (which the result may read;
	// the decoder deletes it), or NULL to read `source` itself. `observer` is the decode's (NULL
	// while the file is identified): a region or reduced decode asks for one (ReduceBy, Region).
	using Wrap = std::function<BPositionIO*(const entry_ref& ref, BPositionIO* source,
	                                        const DecodeObserver* observer)>;

	void SetWrap(Wrap wrap)
	{
		std::lock_guard<std::mutex> locked(fLock);
		fWrap = std::move(wrap);
	}

	status_t Identify(const entry_ref* ref, BPositionIO* source, int32 page,
	                  ImageIdentity* out) override
	{
		std::unique_ptr<BPositionIO> wrapped(Wrapped(ref, source, nullptr));
		return fDecoder.Identify(ref, wrapped != nullptr ? wrapped.get() : source, page, out);
	}
	status_t Decode(const entry_ref* ref, BPositionIO* source, ImageIdentity* identity, int32 page,
	                DecodeObserver* observer, BBitmap** out) override
	{
		std::unique_ptr<BPositionIO> wrapped(Wrapped(ref, source, observer));
		return fDecoder.Decode(ref, wrapped != nullptr ? wrapped.get() : source, identity, page,
		                       observer, out);
	}

	// Whether `observer` asks for a region or a reduced decode (a first picture's side decode).
	static bool IsSideDecode(const DecodeObserver* observer)
	{
		if (observer == nullptr)
			return false;
		int32 width = 0, height = 0;
		observer->Region(&width, &height);
		return observer->ReduceBy() > 0 || width > 0 || height > 0;
	}

private:
	BPositionIO* Wrapped(const entry_ref* ref, BPositionIO* source, const DecodeObserver* observer)
	{
		Wrap wrap;
		{
			std::lock_guard<std::mutex> locked(fLock);
			wrap = fWrap;
		}
		return wrap && ref != nullptr ? wrap(*ref, source, observer) : nullptr;
	}

	std::mutex fLock;
	Wrap fWrap;
	InProcessDecoder fDecoder;
};

// A loader that decodes through a WrappingDecoder, which `decoder` then points to.
inline std::unique_ptr<ImageLoader> WrappingLoader(WrappingDecoder** decoder)
{
	auto wrapping = std::make_unique<WrappingDecoder>();
	*decoder = wrapping.get();
	return std::make_unique<ImageLoader>(std::move(wrapping));
}

} // namespace pictra_test
