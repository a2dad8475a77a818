/*
 * Holds the settings in memory: the constructor loads them, the accessors touch only the BMessage,
 * and the destructor saves them. The setters share one template, which is handed the three
 * BMessage members for its type, and a getter is a Find call with the caller's default behind it.
 * Load and Save build the same path, but Save writes through AtomicFile instead of
 * OpenSettingsFile.
 */
#include "PictraSettings.h"

#include "AtomicFile.h"
#include "File.h"
#include "FindDirectory.h"
#include "Path.h"

namespace
{

constexpr char kSettingsFileName[] = "Pictra_settings";

// The settings file's path, when the settings folder can be named.
bool SettingsPath(BPath* path)
{
	if (find_directory(B_COMMON_SETTINGS_DIRECTORY, path, false, nullptr) != B_OK)
		return false;
	return path->Append(kSettingsFileName) == B_OK;
}

} // namespace

PictraSettings::PictraSettings() : fLock("settings")
{
	Load();
}

PictraSettings::~PictraSettings()
{
	// Without the lock nothing is saved, and changes since the last save are lost.
	if (Lock()) {
		Save();
		Unlock();
	}
}

bool PictraSettings::Lock()
{
	return fLock.Lock();
}

void PictraSettings::Unlock()
{
	fLock.Unlock();
}

// Takes no lock, and neither does Save: the constructor has the object to itself and the
// destructor locks around Save, so another caller has to hold the lock.
void PictraSettings::Load()
{
	BFile file;
	if (OpenSettingsFile(&file, true))
		fSettings.Unflatten(&file);
}

void PictraSettings::Save()
{
	BPath path;
	if (!SettingsPath(&path))
		return;
	AtomicFile file(path.Path());
	if (file.InitCheck() != B_OK)
		return;
	// Replace the old file only with a complete new one; a failed write leaves it as it was.
	if (fSettings.Flatten(&file) != B_OK)
		return;
	file.Commit();
}

bool PictraSettings::OpenSettingsFile(BFile* file, bool forReading)
{
	if (file == nullptr)
		return false;
	BPath path;
	if (!SettingsPath(&path))
		return false;
	// Opening for writing empties the file at once, before any new content exists, which is why
	// Save does not use this mode.
	uint32 mode = forReading ? B_READ_ONLY : (B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	return file->SetTo(path.Path(), mode) == B_OK;
}

namespace
{

// Every setter: replace the first entry of the key when one of that type exists, else add one
// (which the message refuses when the key already has another type).
template <typename T>
void SetValue(BMessage& settings, const char* name, T value,
              bool (BMessage::*has)(const char*, int32) const,
              status_t (BMessage::*replace)(const char*, T),
              status_t (BMessage::*add)(const char*, T))
{
	if ((settings.*has)(name, 0))
		(settings.*replace)(name, value);
	else
		(settings.*add)(name, value);
}

} // namespace

void PictraSettings::SetString(const char* name, const char* value)
{
	// A null value does not remove the key; an entry already there stays as it is.
	if (value == nullptr)
		return;
	// Naming the type explicitly fixes the signatures SetValue expects, which picks the matching
	// overload where a BMessage member has several.
	SetValue<const char*>(fSettings, name, value, &BMessage::HasString, &BMessage::ReplaceString,
	                      &BMessage::AddString);
}

// The text should be used or copied before Unlock, since another thread may replace the entry
// afterwards. When the default comes back, it is the caller's own pointer.
const char* PictraSettings::GetString(const char* name, const char* defaultValue)
{
	const char* value;
	return fSettings.FindString(name, &value) == B_OK ? value : defaultValue;
}

void PictraSettings::SetRect(const char* name, BRect value)
{
	SetValue<BRect>(fSettings, name, value, &BMessage::HasRect, &BMessage::ReplaceRect,
	                &BMessage::AddRect);
}

BRect PictraSettings::GetRect(const char* name, BRect defaultValue)
{
	BRect value;
	return fSettings.FindRect(name, &value) == B_OK ? value : defaultValue;
}

void PictraSettings::SetFloat(const char* name, float value)
{
	SetValue<float>(fSettings, name, value, &BMessage::HasFloat, &BMessage::ReplaceFloat,
	                &BMessage::AddFloat);
}

float PictraSettings::GetFloat(const char* name, float defaultValue)
{
	// Left uninitialized, because it is read only after FindFloat has returned B_OK.
	float value;
	return fSettings.FindFloat(name, &value) == B_OK ? value : defaultValue;
}

void PictraSettings::SetInt32(const char* name, int32 value)
{
	SetValue<int32>(fSettings, name, value, &BMessage::HasInt32, &BMessage::ReplaceInt32,
	                &BMessage::AddInt32);
}

int32 PictraSettings::GetInt32(const char* name, int32 defaultValue)
{
	int32 value;
	return fSettings.FindInt32(name, &value) == B_OK ? value : defaultValue;
}

void PictraSettings::SetBool(const char* name, bool value)
{
	SetValue<bool>(fSettings, name, value, &BMessage::HasBool, &BMessage::ReplaceBool,
	               &BMessage::AddBool);
}

bool PictraSettings::GetBool(const char* name, bool defaultValue)
{
	bool value;
	return fSettings.FindBool(name, &value) == B_OK ? value : defaultValue;
}
