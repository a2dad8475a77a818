// Files of very many pages through the translator roster: a TIFF of 200,000 1x1 directories
// (22.8 MB), a GIF of 100,000 1x1 frames and an animated WebP of 100,000 1x1 frames on a
// 2048 x 2048 canvas, all made in memory. For each, the median time of identifying it, of
// describing it (what pictra-tool identify does) and of decoding page 1 and page 10000 (the last
// one read: counts stop at 10000), and the page count reported. Figures are printed; nothing
// passes or fails.
//   bench_page_floods [RUNS]     (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BitmapStream.h"
#include "DataIO.h"
#include "FloodFiles.h"
#include "Message.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"
#include "translators/AnimationCache.h"
#include "translators/Translator.h"

namespace
{

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

// What one call reports: its status and the page count with its "more" flag.
struct Outcome {
	status_t status = B_ERROR;
	int32 pages = 0;
	bool more = false;
};

Outcome Call(const flood_files::Bytes& file, const std::string& what, int32 page)
{
	BMemoryIO io(file.data(), file.size());
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_info info{};
	Outcome outcome;
	if (what == "describe") {
		image_description description{};
		outcome.status = kit::RosterAccess::Describe(roster, &io, &extension, &info, &description);
		outcome.pages = description.pageCount;
		outcome.more = description.morePages;
		return outcome;
	}
	if (what == "identify") {
		outcome.status = roster->Identify(&io, &extension, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
	} else {
		BBitmapStream out;
		outcome.status = roster->Translate(&io, nullptr, &extension, &out, B_TRANSLATOR_BITMAP);
		BBitmap* bitmap = nullptr;
		out.DetachBitmap(&bitmap);
		delete bitmap;
	}
	extension.FindInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, &outcome.pages);
	outcome.more = extension.GetBool(B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED, false);
	return outcome;
}

} // namespace

int main(int argc, char** argv)
{
	const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
	struct Flood {
		const char* name;
		std::function<flood_files::Bytes()> make;
	};
	const Flood floods[] = {
	    {"tiff, 200000 1x1 pages", [] { return flood_files::TIFFChain(200000); }},
	    {"gif, 100000 1x1 frames", [] { return flood_files::GIFFrames(100000); }},
	    {"webp, 100000 1x1 frames, 2048 x 2048",
	     [] { return flood_files::WebPFrames(100000, 2048); }},
	};
	const struct {
		const char* what;
		int32 page;
	} calls[] = {{"identify", 1}, {"describe", 1}, {"decode", 1}, {"decode", 10000}};
	for (const Flood& flood : floods) {
		const flood_files::Bytes file = flood.make();
		for (const auto& call : calls) {
			std::vector<double> seconds;
			Outcome outcome;
			for (int i = 0; i < runs; i++) {
				AnimationCache::Clear(); // each decode from the first frame
				const auto start = std::chrono::steady_clock::now();
				outcome = Call(file, call.what, call.page);
				seconds.push_back(
				    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
				        .count());
			}
			std::printf("%-38s %9zu bytes  %-8s page %5d: %-10s %5d%s pages, median %8.2f ms\n",
			            flood.name, file.size(), call.what, int(call.page),
			            outcome.status == B_OK ? "ok" : "failed", int(outcome.pages),
			            outcome.more ? "+" : " ", Median(seconds) * 1000);
		}
	}
	return 0;
}
