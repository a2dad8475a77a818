#include "Landlock.h"

#include <cerrno>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace decoder
{

namespace
{

// struct landlock_ruleset_attr as the newest kernels know it: the filesystem rights, the network
// rights (ABI 4) and the scopes (ABI 6). An older kernel takes the larger struct as long as the
// fields it does not know are zero.
struct RulesetAttributes {
	uint64 handledFilesystem;
	uint64 handledNetwork;
	uint64 scoped;
};

int CreateRuleset(const RulesetAttributes* attributes, size_t size, uint32 flags)
{
	return int(syscall(SYS_landlock_create_ruleset, attributes, size, flags));
}

// The bits of one field the kernel accepts, each asked for alone.
uint64 KnownBits(uint64 RulesetAttributes::*field)
{
	uint64 known = 0;
	for (int bit = 0; bit < 64; bit++) {
		RulesetAttributes probe{};
		probe.*field = uint64(1) << bit;
		const int fd = CreateRuleset(&probe, sizeof(probe), 0);
		if (fd >= 0) {
			close(fd);
			known |= probe.*field;
		}
	}
	return known;
}

} // namespace

int32 LandlockAbi()
{
	const int abi = CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
	return abi > 0 ? int32(abi) : 0;
}

status_t RestrictSelf()
{
	if (LandlockAbi() <= 0)
		return B_UNSUPPORTED;
	RulesetAttributes attributes{};
	attributes.handledFilesystem = KnownBits(&RulesetAttributes::handledFilesystem);
	attributes.handledNetwork = KnownBits(&RulesetAttributes::handledNetwork);
	attributes.scoped = KnownBits(&RulesetAttributes::scoped);
	if (attributes.handledFilesystem == 0)
		return B_ERROR;
	const int ruleset = CreateRuleset(&attributes, sizeof(attributes), 0);
	if (ruleset < 0)
		return kit_status_from_errno(errno);
	const long restricted = syscall(SYS_landlock_restrict_self, ruleset, 0);
	const int error = errno;
	close(ruleset);
	return restricted == 0 ? B_OK : kit_status_from_errno(error);
}

} // namespace decoder
