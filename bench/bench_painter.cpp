// Scaled bitmap blits as the image view draws them: a 6000 x 4000 image into a 1920 x 1080 back
// buffer (nearest neighbour, the image fitted to the surface), in several colour spaces and
// modes, plus a full-surface fill, and the same fitted copy and fill on that surface as the back
// buffer of a window at device pixel ratio 2 (960 x 540 units): the cost follows device pixels.
// Prints the median time of repeated runs and, as the named peer, QPainter::drawImage with
// Qt::FastTransformation doing the same scaling, measured in this run.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "Painter.h"

namespace
{

double MedianMs(int runs, const std::function<void()>& body)
{
	std::vector<double> times;
	body(); // warm up
	for (int i = 0; i < runs; i++) {
		auto start = std::chrono::steady_clock::now();
		body();
		auto end = std::chrono::steady_clock::now();
		times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
	}
	std::sort(times.begin(), times.end());
	return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	QGuiApplication app(argc, argv);
	const int32 sw = 6000, sh = 4000, dw = 1920, dh = 1080;
	const int runs = 11;
	std::vector<uint8> surface(size_t(dw) * dh * 4, 0);
	kit::Painter painter(surface.data(), dw, dh, dw * 4, B_RGB32);
	// The image fitted into the surface keeping its proportions: 1620 x 1080.
	BRect dst(150, 0, 150 + 1620 - 1, dh - 1);
	BRect src(0, 0, sw - 1, sh - 1);

	std::vector<uint8> rgb32(size_t(sw) * sh * 4), cmap8(size_t(sw) * sh);
	for (size_t i = 0; i < rgb32.size(); i++)
		rgb32[i] = uint8(i * 7 + (i >> 12));
	for (size_t i = 0; i < cmap8.size(); i++)
		cmap8[i] = uint8(i * 13 + (i >> 10));

	struct Case {
		const char* name;
		color_space space;
		const uint8* bits;
		int32 bpp;
		drawing_mode mode;
	} cases[] = {
	    {"B_RGB32  copy ", B_RGB32, rgb32.data(), 4, B_OP_COPY},
	    {"B_RGBA32 alpha", B_RGBA32, rgb32.data(), 4, B_OP_ALPHA},
	    {"B_RGBA32 over ", B_RGBA32, rgb32.data(), 4, B_OP_OVER},
	    {"B_CMAP8  copy ", B_CMAP8, cmap8.data(), 1, B_OP_COPY},
	};
	std::printf("DrawBitmap %dx%d -> %dx%d of a %dx%d surface, median of %d runs\n", sw, sh,
	            int(dst.Width() + 1), int(dst.Height() + 1), dw, dh, runs);
	double copyMs = 0;
	for (const Case& c : cases) {
		kit::PixelSource source = {c.bits, sw, sh, sw * c.bpp, c.space};
		painter.SetDrawingMode(c.mode);
		double ms = MedianMs(runs, [&] { painter.DrawBitmap(source, src, dst); });
		if (c.mode == B_OP_COPY && c.space == B_RGB32)
			copyMs = ms;
		std::printf("  %s  %8.2f ms  %7.1f Mpixel/s\n", c.name, ms, 1620.0 * 1080.0 / ms / 1000.0);
	}
	// Zoomed in: a 480 x 270 part of the image at 400 % fills the surface.
	{
		kit::PixelSource source = {rgb32.data(), sw, sh, sw * 4, B_RGB32};
		painter.SetDrawingMode(B_OP_COPY);
		double ms = MedianMs(runs, [&] {
			painter.DrawBitmap(source, BRect(1000, 1000, 1479, 1269), BRect(0, 0, dw - 1, dh - 1));
		});
		std::printf("  B_RGB32  copy, 480x270 at 400%% -> 1920x1080  %8.2f ms\n", ms);
	}
	painter.SetDrawingMode(B_OP_COPY);
	double fillMs =
	    MedianMs(runs, [&] { painter.FillRect(BRect(0, 0, dw - 1, dh - 1), B_SOLID_HIGH); });
	double patternMs =
	    MedianMs(runs, [&] { painter.FillRect(BRect(0, 0, dw - 1, dh - 1), B_MIXED_COLORS); });
	std::printf("  FillRect solid  %8.2f ms\n  FillRect mixed  %8.2f ms\n", fillMs, patternMs);

	// At ratio 2 the same device pixels are half as many units.
	{
		kit::Painter hidpi(surface.data(), dw, dh, dw * 4, B_RGB32);
		hidpi.SetDeviceRatio(2);
		kit::PixelSource source = {rgb32.data(), sw, sh, sw * 4, B_RGB32};
		double ms = MedianMs(
		    runs, [&] { hidpi.DrawBitmap(source, src, BRect(75, 0, 75 + 810 - 1, 540 - 1)); });
		double fill =
		    MedianMs(runs, [&] { hidpi.FillRect(BRect(0, 0, 959, 539), B_MIXED_COLORS); });
		std::printf("  at ratio 2: B_RGB32 copy %8.2f ms, FillRect mixed %8.2f ms\n", ms, fill);
	}

	// The peer: Qt's own nearest-neighbour scaling of the same image into the same buffer.
	QImage source(rgb32.data(), sw, sh, sw * 4, QImage::Format_RGB32);
	QImage target(surface.data(), dw, dh, dw * 4, QImage::Format_RGB32);
	double qtMs = MedianMs(runs, [&] {
		QPainter p(&target);
		p.setRenderHint(QPainter::SmoothPixmapTransform, false);
		p.drawImage(QRectF(150, 0, 1620, 1080), source, QRectF(0, 0, sw, sh));
	});
	std::printf("  peer QPainter::drawImage (FastTransformation) B_RGB32  %8.2f ms\n", qtMs);
	std::printf("  ratio Painter / QPainter for B_RGB32 copy: %.2f\n", copyMs / qtMs);
	return 0;
}
