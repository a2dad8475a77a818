// pictra-decoder's engine: the roster's translators, nothing else.
#include "DecodeEngine.h"

namespace decoder
{

std::unique_ptr<DecodeEngine> MakeDecodeEngine()
{
	return std::make_unique<DecodeEngine>();
}

} // namespace decoder
