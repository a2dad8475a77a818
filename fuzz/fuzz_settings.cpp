// Fuzzes the settings store's reading of its file: whatever the file holds, building the store
// must not crash or hang, the getters must return values or defaults, and the file written at
// exit must be a valid flattened message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "Message.h"
#include "PictraSettings.h"

namespace
{

const std::filesystem::path& SettingsFolder()
{
	static const std::filesystem::path folder = [] {
		std::string pattern = (std::filesystem::temp_directory_path() / "pictra-fuzz-XXXXXX");
		std::vector<char> buffer(pattern.begin(), pattern.end());
		buffer.push_back('\0');
		if (mkdtemp(buffer.data()) == nullptr)
			std::abort();
		std::filesystem::path made(buffer.data());
		setenv("XDG_CONFIG_HOME", made.c_str(), 1);
		std::atexit([] {
			std::error_code ignored;
			std::filesystem::remove_all(SettingsFolder(), ignored);
		});
		return made;
	}();
	return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::filesystem::path file = SettingsFolder() / "Pictra_settings";
	{
		std::ofstream out(file, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
	}
	{
		PictraSettings settings;
		if (settings.Lock()) {
			volatile bool dither = settings.GetBool("Dither", false);
			volatile int32 delay = settings.GetInt32("SlideShowDelay", 30);
			volatile float dpi = settings.GetFloat("PO:DPI", 300.0f);
			const char* name = settings.GetString("Name", "");
			volatile size_t length = name != nullptr ? std::string(name).size() : 0;
			BRect frame = settings.GetRect("Frame", BRect());
			volatile float width = frame.Width();
			(void)dither, (void)delay, (void)dpi, (void)length, (void)width;
			settings.SetBool("ShowCaption", true);
			settings.Unlock();
		}
	}
	std::ifstream in(file, std::ios::binary);
	std::vector<char> written((std::istreambuf_iterator<char>(in)), {});
	BMessage check;
	if (check.Unflatten(written.data(), written.size()) != B_OK || !check.HasBool("ShowCaption"))
		std::abort();
	return 0;
}
