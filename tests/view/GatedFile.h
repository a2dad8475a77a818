// A source that stops being read at a gate until the test opens it: a decode the test holds in
// the middle, on the loader's thread (through a WrappingDecoder), while it looks at what the
// window does meanwhile.
#pragma once

#include <condition_variable>
#include <mutex>

#include "DataIO.h"

namespace pictra_test
{

// A gate that a file's source stops at, after its first bytes, until the test opens it.
struct Gate {
	std::mutex lock;
	std::condition_variable changed;
	bool open = false;
	int32 waiting = 0;
	void Pass()
	{
		std::unique_lock<std::mutex> locked(lock);
		waiting++;
		changed.notify_all();
		changed.wait(locked, [&] { return open; });
	}
	void WaitForReader()
	{
		std::unique_lock<std::mutex> locked(lock);
		changed.wait(locked, [&] { return waiting > 0; });
	}
	void Open()
	{
		std::lock_guard<std::mutex> locked(lock);
		open = true;
		changed.notify_all();
	}
};

// `source` (not owned), whose reads past `after` bytes wait at the gate.
class GatedFile : public BPositionIO
{
public:
	GatedFile(BPositionIO* source, Gate* gate, off_t after)
	    : fSource(source), fGate(gate), fAfter(after)
	{
	}
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		if (position + off_t(size) > fAfter && !fPassed) {
			fPassed = true;
			fGate->Pass();
		}
		return fSource->ReadAt(position, buffer, size);
	}
	ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
	off_t Seek(off_t position, uint32 mode) override
	{
		if (mode == SEEK_SET)
			fPosition = position;
		else if (mode == SEEK_CUR)
			fPosition += position;
		else {
			off_t size = 0;
			fSource->GetSize(&size);
			fPosition = size + position;
		}
		return fPosition;
	}
	off_t Position() const override { return fPosition; }
	status_t GetSize(off_t* size) const override { return fSource->GetSize(size); }
	ssize_t Read(void* buffer, size_t size) override
	{
		const ssize_t n = ReadAt(fPosition, buffer, size);
		if (n > 0)
			fPosition += n;
		return n;
	}
	ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }

private:
	BPositionIO* fSource;
	Gate* fGate;
	off_t fAfter;
	off_t fPosition = 0;
	bool fPassed = false;
};

} // namespace pictra_test
