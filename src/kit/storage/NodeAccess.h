// kit::NodeAccess: the open descriptor of a BNode, for the code that hands an open file to another
// process (the decoder) instead of a path. The node keeps owning it.
#pragma once

#include "Node.h"

namespace kit
{

struct NodeAccess {
	// The node's descriptor; -1 when it is not open.
	static int Descriptor(const BNode& node) { return node.InitCheck() == B_OK ? node.fFd : -1; }
};

} // namespace kit

namespace kit
{

// What a BPositionIO over an open file (a cursor of its own over a shared BFile) implements as
// well, so that whoever hands files to another process finds the descriptor it reads.
class OpenFileSource
{
public:
	virtual ~OpenFileSource() = default;
	// The descriptor of the open file; -1 when there is none.
	virtual int FileDescriptor() const = 0;
};

} // namespace kit
