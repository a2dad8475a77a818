/*
 * Keeps named, typed settings in one message, fSettings, which is read from the settings file at
 * construction and written back at destruction. In between, the setters and getters work on that
 * message in memory alone, so a change reaches the disk only through Save. They do not take the
 * lock themselves: callers sharing the store between threads hold Lock() around them.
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
	// The false means that a missing settings folder is not created here.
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

void PictraSettings::Load()
{
	BFile file;
	// Without a readable file fSettings stays empty, so every getter returns its caller's default.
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
	// Each earlier return skips this step, so the new contents take the old file's place only from
	// here.
	file.Commit();
}

bool PictraSettings::OpenSettingsFile(BFile* file, bool forReading)
{
	if (file == nullptr)
		return false;
	BPath path;
	if (!SettingsPath(&path))
		return false;
	uint32 mode = forReading ? B_READ_ONLY : (B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	return file->SetTo(path.Path(), mode) == B_OK;
}

void PictraSettings::SetString(const char* name, const char* value)
{
	// A null value leaves the stored string as it was; it does not remove it.
	if (value == nullptr)
		return;
	if (fSettings.HasString(name, 0))
		fSettings.ReplaceString(name, value);
	else
		fSettings.AddString(name, value);
}

const char* PictraSettings::GetString(const char* name, const char* defaultValue)
{
	const char* value;
	// The pointer comes straight from fSettings, not from a copy: use it before the setting
	// changes.
	return fSettings.FindString(name, &value) == B_OK ? value : defaultValue;
}

void PictraSettings::SetRect(const char* name, BRect value)
{
	if (fSettings.HasRect(name, 0))
		fSettings.ReplaceRect(name, value);
	else
		fSettings.AddRect(name, value);
}

BRect PictraSettings::GetRect(const char* name, BRect defaultValue)
{
	BRect value;
	return fSettings.FindRect(name, &value) == B_OK ? value : defaultValue;
}

void PictraSettings::SetFloat(const char* name, float value)
{
	if (fSettings.HasFloat(name, 0))
		fSettings.ReplaceFloat(name, value);
	else
		fSettings.AddFloat(name, value);
}

float PictraSettings::GetFloat(const char* name, float defaultValue)
{
	float value;
	return fSettings.FindFloat(name, &value) == B_OK ? value : defaultValue;
}

void PictraSettings::SetInt32(const char* name, int32 value)
{
	// Adding to an existing name would append a second value, while FindInt32 reads the first:
	// after 5 then 7, GetInt32 would still give 5.
	if (fSettings.HasInt32(name, 0))
		fSettings.ReplaceInt32(name, value);
	else
		fSettings.AddInt32(name, value);
}

int32 PictraSettings::GetInt32(const char* name, int32 defaultValue)
{
	int32 value;
	return fSettings.FindInt32(name, &value) == B_OK ? value : defaultValue;
}

void PictraSettings::SetBool(const char* name, bool value)
{
	if (fSettings.HasBool(name, 0))
		fSettings.ReplaceBool(name, value);
	else
		fSettings.AddBool(name, value);
}

bool PictraSettings::GetBool(const char* name, bool defaultValue)
{
	bool value;
	return fSettings.FindBool(name, &value) == B_OK ? value : defaultValue;
}
