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
