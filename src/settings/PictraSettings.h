// PictraSettings: the program's settings store, a lock-guarded set of named, typed values kept in
// one file, "Pictra_settings", in the settings folder (find_directory(B_COMMON_SETTINGS_DIRECTORY),
// which is $XDG_CONFIG_HOME or ~/.config; the folder is never created).
//
// The values live in one BMessage: a key is a field name, its value the field's first entry, and
// the field's type the value's type. A key holds at most one entry, because a setter replaces an
// existing entry of that type and adds one only when there is none. A getter returns the caller's
// default when the key is missing or has another type; a setter whose key already has another
// type stores nothing. The accessors do not lock: every caller brackets its burst of Get/Set
// calls with Lock() and Unlock(), and skips the burst when Lock() fails.
//
// The file is the flattened BMessage (the byte format described in MessageFormat.h), read once by
// the constructor and written once by the destructor, under the lock. The write goes to a
// temporary file beside "Pictra_settings", which is flushed to the disk and then renamed over it,
// so a crash, a full disk or a failed write leaves the previous settings file whole instead of a
// truncated or empty one. A missing, unreadable or corrupt file gives an empty store; a folder
// that cannot be written keeps whatever file it had. Nothing is reported in either case.
#pragma once

#include "Locker.h"
#include "Message.h"
#include "Rect.h"

class BFile;

class PictraSettings
{
public:
	PictraSettings();
	~PictraSettings();

	bool Lock();
	void Unlock();

	void Load();
	void Save();
	// Opens `file` on the settings file: B_READ_ONLY when `forReading`, else B_WRITE_ONLY,
	// B_CREATE_FILE and B_ERASE_FILE. False when the folder cannot be found or the open fails.
	bool OpenSettingsFile(BFile* file, bool forReading);

	// A NULL string is not stored.
	void SetString(const char* name, const char* value);
	// Points into the store; valid until the key is written again.
	const char* GetString(const char* name, const char* defaultValue);
	void SetRect(const char* name, BRect value);
	BRect GetRect(const char* name, BRect defaultValue);
	void SetFloat(const char* name, float value);
	float GetFloat(const char* name, float defaultValue);
	void SetInt32(const char* name, int32 value);
	int32 GetInt32(const char* name, int32 defaultValue);
	void SetBool(const char* name, bool value);
	bool GetBool(const char* name, bool defaultValue);

private:
	PictraSettings(const PictraSettings&) = delete;
	PictraSettings& operator=(const PictraSettings&) = delete;

	BLocker fLock;
	BMessage fSettings;
};
