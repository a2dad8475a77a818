// Preferences: the program's settings as typed values. Each preference is a key of the settings
// file with its type and its default (the table below is the only place the keys are named); it
// is read and written through the settings store (PictraSettings), so the file keeps its format
// and every read sees the last write of any window.
//
// The application owns the one Preferences object of its store and hands it to its windows and
// their views. A Preferences without a store (a view outside Pictra's application) reads every
// default and stores nothing.
//
// Invariants: every Get and every Set is one burst under the store's lock; a failed lock reads
// the default and stores nothing, as the store's own rule has it. A key stored with another type
// reads as the default, and a Set of it stores nothing (PictraSettings' rules).
#pragma once

#include "PictraSettings.h"
#include "SupportDefs.h"

// One preference: its key in the settings file and the value it has while the file holds none.
template <typename T> struct Preference {
	const char* key;
	T fallback;
};

namespace preferences
{

inline constexpr Preference<bool> kDither{"Dither", false};
inline constexpr Preference<bool> kShrinkToBounds{"ShrinkToBounds", false};
inline constexpr Preference<bool> kZoomToBounds{"ZoomToBounds", false};
inline constexpr Preference<bool> kScaleBilinear{"ScaleBilinear", false};
// Pulses of 0.1 s.
inline constexpr Preference<int32> kSlideShowDelay{"SlideShowDelay", 30};
inline constexpr Preference<bool> kShowCaption{"ShowCaption", true};
// The print options; read with the print options' own values as the fallback.
inline constexpr Preference<int32> kPrintOption{"PO:Option", 0};
inline constexpr Preference<float> kPrintZoomFactor{"PO:ZoomFactor", 1.0f};
inline constexpr Preference<float> kPrintDPI{"PO:DPI", 72.0f};
inline constexpr Preference<float> kPrintOptionWidth{"PO:Width", 0.0f};
inline constexpr Preference<float> kPrintOptionHeight{"PO:Height", 0.0f};

} // namespace preferences

class Preferences
{
public:
	// Reads and writes `store` (not owned; NULL: defaults only, nothing stored).
	explicit Preferences(PictraSettings* store = nullptr) : fStore(store) {}

	bool Get(const Preference<bool>& preference) const
	{
		return Get(preference, preference.fallback);
	}
	int32 Get(const Preference<int32>& preference) const
	{
		return Get(preference, preference.fallback);
	}
	float Get(const Preference<float>& preference) const
	{
		return Get(preference, preference.fallback);
	}
	// With another fallback than the preference's own.
	bool Get(const Preference<bool>& preference, bool fallback) const;
	int32 Get(const Preference<int32>& preference, int32 fallback) const;
	float Get(const Preference<float>& preference, float fallback) const;

	void Set(const Preference<bool>& preference, bool value);
	void Set(const Preference<int32>& preference, int32 value);
	void Set(const Preference<float>& preference, float value);

	PictraSettings* Store() const { return fStore; }

private:
	PictraSettings* fStore;
};
