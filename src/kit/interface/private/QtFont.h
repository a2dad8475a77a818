// The Qt font a BFont stands for, for the kit code that measures and draws text with Qt. Private
// to the interface kit: no public header names a Qt type, so the program never sees one.
#pragma once

#include <QFont>

class BFont;

namespace kit
{
// The Qt font for `font`, sized for the 72 dpi device the kit measures and draws on (one point
// is one pixel).
QFont ToQFont(const BFont& font);
} // namespace kit
