/*
 * Turns each typed Get and Set into one locked call on the settings store. Two templates hold the
 * null test, the locking and the unlocking, so the lambdas contain nothing but the store call.
 */
#include "Preferences.h"

namespace
{

// One burst of the store: `access` under its lock, `fallback` without a store or a lock.
template <typename T, typename Access>
T Read(PictraSettings* store, T fallback, const Access& access)
{
	if (store == nullptr || !store->Lock())
		return fallback;
	// Copied out before Unlock, so T must not point into the store: bool, int32 and float qualify,
	// a string pointer would not.
	const T value = access(store);
	store->Unlock();
	return value;
}

template <typename Access> void Write(PictraSettings* store, const Access& access)
{
	if (store == nullptr || !store->Lock())
		return;
	access(store);
	store->Unlock();
}

} // namespace

bool Preferences::Get(const Preference<bool>& preference, bool fallback) const
{
	// The fallback serves twice: Read returns it without a store or a lock, GetBool when the key
	// gives no bool. The preference's own fallback is not consulted here.
	return Read(fStore, fallback,
	            [&](PictraSettings* s) { return s->GetBool(preference.key, fallback); });
}

int32 Preferences::Get(const Preference<int32>& preference, int32 fallback) const
{
	return Read(fStore, fallback,
	            [&](PictraSettings* s) { return s->GetInt32(preference.key, fallback); });
}

float Preferences::Get(const Preference<float>& preference, float fallback) const
{
	return Read(fStore, fallback,
	            [&](PictraSettings* s) { return s->GetFloat(preference.key, fallback); });
}

void Preferences::Set(const Preference<bool>& preference, bool value)
{
	// Capturing by reference holds because Write runs the lambda before it returns.
	Write(fStore, [&](PictraSettings* s) { s->SetBool(preference.key, value); });
}

void Preferences::Set(const Preference<int32>& preference, int32 value)
{
	Write(fStore, [&](PictraSettings* s) { s->SetInt32(preference.key, value); });
}

void Preferences::Set(const Preference<float>& preference, float value)
{
	Write(fStore, [&](PictraSettings* s) { s->SetFloat(preference.key, value); });
}
