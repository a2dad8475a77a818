/*
 * Answers type queries by asking the subclass for its format lists on each call.
 */
#include "Translator.h"

bool Translator::CanWrite(uint32 type) const
{
	int32 count = 0;
	const translation_format* formats = OutputFormats(&count);
	for (int32 i = 0; i < count; i++)
		if (formats[i].type == type)
			return true;
	return false;
}

uint32 Translator::NativeType() const
{
	int32 count = 0;
	const translation_format* formats = InputFormats(&count);
	// An empty list yields 0, so formats[0] is never read.
	return count > 0 ? formats[0].type : 0;
}
