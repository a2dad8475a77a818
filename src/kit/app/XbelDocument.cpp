/*
 * Turns an XBEL file into a tree of nodes, answers questions about the bookmarks in it, changes
 * them, and writes the tree out as text again. SetTo fills the tree from bytes, dropping whatever
 * was held before. Record and Trim edit it through the Node helpers, which find elements by
 * namespace and local name and keep the indentation in step. Flatten gives the text, but refuses
 * when IsRewritable finds that the tree would not survive being written and read again. Elements
 * the code does not know are carried along in the tree, so other programs' data goes back out with
 * ours.
 */
#include "XbelDocument.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <set>

namespace
{

const QString kBookmarkNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kMetadataOwner = QStringLiteral("http://freedesktop.org");
// Left unescaped in a path, along with the letters, digits and marks that percent-encoding leaves
// alone. '%', '?' and '#' are absent on purpose: unescaped, the first would be decoded again and
// PathFromUri refuses the other two.
constexpr char kUriPathCharacters[] = "/!$&'()*+,;=:@";
// The highest use count written; Record stays at it instead of counting past it.
constexpr int64 kMaxCount = std::numeric_limits<int32>::max();

// Takes the text only if all of it is one decimal number: "12x" fails because parsing stops before
// the end, and a number too large for int64 fails through the error code. On failure *value may
// still have been changed (12 for "12x"), so callers must not use it then.
bool ParseNumber(const char* begin, const char* end, int64* value)
{
	if (begin == end)
		return false;
	std::from_chars_result result = std::from_chars(begin, end, *value);
	return result.ec == std::errc() && result.ptr == end;
}

// Exactly `count` digits at `text`.
bool ParseDigits(const char* text, size_t count, int* value)
{
	*value = 0;
	// Stops at the first character that is not a digit, so the terminating zero of a short string
	// ends the read.
	for (size_t i = 0; i < count; i++) {
		if (text[i] < '0' || text[i] > '9')
			return false;
		*value = *value * 10 + (text[i] - '0');
	}
	return true;
}

// Only characters XML allows anywhere: the reader lets a few through in names it does not check
// as strictly as element names (control characters in a namespace prefix), and what holds one
// would not read back.
bool IsXmlText(const QString& text)
{
	// Goes through UTF-16 units, so a character above 0xFFFF arrives as a high and a low
	// surrogate.
	for (qsizetype i = 0; i < text.size(); i++) {
		char16_t c = text[i].unicode();
		if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
			return false;
		if (c == 0xFFFE || c == 0xFFFF)
			return false;
		// A high surrogate counts only with its low half right behind it; both are then stepped
		// over as one character. Half a pair is no character and could not be written as UTF-8.
		if (QChar::isHighSurrogate(c)) {
			if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
				return false;
			i++;
		} else if (QChar::isLowSurrogate(c)) {
			return false;
		}
	}
	return true;
}

// Whether the XML reader takes `prefix` in an element's name. It takes more in a namespace
// declaration than in a name (a prefix such as "}" or "1m"), and an element named with such a
// prefix would not read back.
bool IsUsablePrefix(const QString& prefix)
{
	// Tries the prefix on a tiny document: "mime" gives <mime:e xmlns:mime="urn:x"/>, which must
	// come back as element "e" with that same prefix.
	QXmlStreamReader reader(QStringLiteral("<%1:e xmlns:%1=\"urn:x\"/>").arg(prefix));
	bool named = false;
	while (!reader.atEnd()) {
		if (reader.readNext() == QXmlStreamReader::StartElement)
			named = reader.prefix() == prefix && reader.name() == QLatin1String("e");
	}
	// Both tests are needed, since the reader can report the element first and run into an error
	// after it.
	return named && !reader.hasError();
}

// A length-prefixed field of a tree's description.
void AddField(const QString& text, QString* out)
{
	*out += QString::number(text.size());
	*out += QLatin1Char(':');
	*out += text;
}

} // namespace

// One item of the tree: an element with its namespace declarations, attributes and children, or
// a leaf (text, CDATA, comment, processing instruction). Names are kept both as written (for
// writing back) and resolved to namespace and local name (for finding things).
struct XbelDocument::Node {
	enum class Kind { Element, Text, CData, Comment, Instruction };

	// A declaration made on this element itself; PrefixFor looks further up the tree for inherited
	// ones.
	struct Namespace {
		QString prefix; // empty for the default namespace
		QString uri;
	};

	struct Attribute {
		QString qualifiedName;
		QString namespaceUri;
		QString name;
		QString value;
	};

	// The parent is a plain back pointer; ownership runs downwards through `children`.
	explicit Node(Kind kind, Node* parent = nullptr) : kind(kind), parent(parent) {}

	// Compares resolved names, so an element matches whatever prefix the writing program chose for
	// the namespace.
	bool Is(const QString& ns, const char* localName) const
	{
		return kind == Kind::Element && namespaceUri == ns && name == QLatin1String(localName);
	}

	// The result points into `attributes`: a SetAttribute that adds an attribute can leave it
	// dangling.
	const QString* FindAttribute(const char* attributeName) const
	{
		for (const Attribute& attribute : attributes) {
			if (attribute.namespaceUri.isEmpty() && attribute.name == QLatin1String(attributeName))
				return &attribute.value;
		}
		return nullptr;
	}

	// Replaces the value in place, keeping the attribute's position, or adds the attribute at the
	// end without a namespace.
	void SetAttribute(const char* attributeName, const QString& value)
	{
		for (Attribute& attribute : attributes) {
			if (attribute.namespaceUri.isEmpty() &&
			    attribute.name == QLatin1String(attributeName)) {
				attribute.value = value;
				return;
			}
		}
		QString name = QString::fromLatin1(attributeName);
		attributes.push_back({name, QString(), name, value});
	}

	Node* FirstChild(const QString& ns, const char* localName) const
	{
		for (const std::unique_ptr<Node>& child : children) {
			if (child->Is(ns, localName))
				return child.get();
		}
		return nullptr;
	}

	// White space in a CDATA section does not count: somebody wrote it deliberately, and it must
	// not be treated as indentation.
	bool IsBlank() const { return kind == Kind::Text && text.trimmed().isEmpty(); }

	// Counts the ancestors: 0 for the root, 1 for a bookmark directly below it. The node has to be
	// attached to the tree for this to be right.
	int Depth() const
	{
		int depth = 0;
		for (const Node* node = parent; node != nullptr; node = node->parent)
			depth++;
		return depth;
	}

	// The prefix bound to `uri` where this element stands, if one is in scope, not hidden by a
	// nearer declaration of the same prefix, and one an element's name may carry.
	bool PrefixFor(const QString& uri, QString* prefix) const
	{
		// Walks outwards from this element, so the first declaration met for a prefix is the one
		// in force.
		std::set<QString> hidden;
		for (const Node* node = this; node != nullptr; node = node->parent) {
			for (const Namespace& declaration : node->namespaces) {
				if (!hidden.insert(declaration.prefix).second)
					continue;
				// The default namespace is passed over, because the caller builds a "prefix:name"
				// from the result.
				if (declaration.uri == uri && !declaration.prefix.isEmpty() &&
				    IsUsablePrefix(declaration.prefix)) {
					*prefix = declaration.prefix;
					return true;
				}
			}
		}
		return false;
	}

	// A new element for this one's children (not yet added), named with the prefix in scope for
	// `ns`, or declaring `preferredPrefix` itself when none is.
	std::unique_ptr<Node> NewElement(const QString& ns, const char* localName,
	                                 const char* preferredPrefix) const
	{
		auto element = std::make_unique<Node>(Kind::Element, const_cast<Node*>(this));
		element->namespaceUri = ns;
		element->name = QString::fromLatin1(localName);
		// Record asks for such elements only below elements that have no namespace themselves. No
		// default namespace is in scope there, so the bare name reads back without one.
		if (ns.isEmpty()) {
			element->qualifiedName = element->name;
			return element;
		}
		QString prefix;
		if (!PrefixFor(ns, &prefix)) {
			prefix = QString::fromLatin1(preferredPrefix);
			// Declared on the new element, the prefix takes this meaning for the element and what
			// is below it, even if an ancestor binds the same prefix to something else.
			element->namespaces.push_back({prefix, ns});
		}
		element->qualifiedName = prefix + QLatin1Char(':') + element->name;
		return element;
	}

	// Adds `child` at the end, indented one step further than this element's closing tag.
	Node* AppendChild(std::unique_ptr<Node> child)
	{
		child->parent = this;
		Node* added = child.get();
		// The last blank text is what puts the closing tag on its own line, so it has to stay
		// last.
		if (!children.empty() && children.back()->IsBlank()) {
			// Keep the closing tag's own line and indent the child below it.
			auto indent = std::make_unique<Node>(Kind::Text, this);
			indent->text = children.back()->text + QStringLiteral("  ");
			// With children [x, "\n"], the first insertion gives [x, child, "\n"] and the second,
			// counted from the new end, gives [x, "\n  ", child, "\n"].
			children.insert(children.end() - 1, std::move(child));
			children.insert(children.end() - 2, std::move(indent));
			return added;
		}
		// No closing white space to copy, so it is made from the depth: in a bookmark (depth 1)
		// the child is indented by four spaces and the closing tag by two.
		QString base = QStringLiteral("\n") + QString(2 * Depth(), QLatin1Char(' '));
		auto indent = std::make_unique<Node>(Kind::Text, this);
		indent->text = base + QStringLiteral("  ");
		auto closing = std::make_unique<Node>(Kind::Text, this);
		closing->text = base;
		children.push_back(std::move(indent));
		children.push_back(std::move(child));
		children.push_back(std::move(closing));
		return added;
	}

	// Removes `child` with the white space that leads up to it.
	void RemoveChild(const Node* child)
	{
		// Erasing the child destroys it and everything below it, so no pointer into that subtree
		// may be used afterwards.
		for (size_t i = 0; i < children.size(); i++) {
			if (children[i].get() != child)
				continue;
			// The white space after the child stays. From ["\n  ", A, "\n  ", B, "\n"], removing B
			// leaves ["\n  ", A, "\n"], and the closing tag keeps its place.
			size_t first = i > 0 && children[i - 1]->IsBlank() ? i - 1 : i;
			children.erase(children.begin() + first, children.begin() + i + 1);
			return;
		}
	}

	// The <bookmark:application> elements of a bookmark's freedesktop metadata.
	std::vector<Node*> Applications() const
	{
		// Collects from every matching metadata block and every list in it, in file order. The
		// pointers stay owned by the tree.
		std::vector<Node*> found;
		Node* info = FirstChild(QString(), "info");
		if (info == nullptr)
			return found;
		for (const std::unique_ptr<Node>& metadata : info->children) {
			if (!metadata->Is(QString(), "metadata"))
				continue;
			const QString* owner = metadata->FindAttribute("owner");
			if (owner == nullptr || *owner != kMetadataOwner)
				continue;
			for (const std::unique_ptr<Node>& list : metadata->children) {
				if (!list->Is(kBookmarkNamespace, "applications"))
					continue;
				for (const std::unique_ptr<Node>& application : list->children) {
					if (application->Is(kBookmarkNamespace, "application"))
						found.push_back(application.get());
				}
			}
		}
		return found;
	}

	// An exact, case-sensitive comparison of the name; the command in "exec" plays no part.
	bool Names(const char* application) const
	{
		const QString* name = FindAttribute("name");
		return name != nullptr && *name == QString::fromUtf8(application);
	}

	// The type from the first freedesktop metadata block that states one, else an empty string. A
	// mime-type element without a "type" attribute does not end the search.
	QString MimeType() const
	{
		Node* info = FirstChild(QString(), "info");
		if (info == nullptr)
			return QString();
		for (const std::unique_ptr<Node>& metadata : info->children) {
			if (!metadata->Is(QString(), "metadata"))
				continue;
			const QString* owner = metadata->FindAttribute("owner");
			if (owner == nullptr || *owner != kMetadataOwner)
				continue;
			Node* type = metadata->FirstChild(kMimeNamespace, "mime-type");
			const QString* value = type != nullptr ? type->FindAttribute("type") : nullptr;
			if (value != nullptr)
				return *value;
		}
		return QString();
	}

	// An attribute holding a time; false when absent or unreadable.
	bool TimeAttribute(const char* attributeName, bigtime_t* time) const
	{
		const QString* value = FindAttribute(attributeName);
		return value != nullptr && XbelDocument::ParseTime(value->toStdString(), time);
	}

	// When an application element says it last used the file: `modified`, or the seconds of
	// `timestamp` that older writers give.
	bigtime_t ApplicationTime() const
	{
		bigtime_t time = 0;
		// A readable "modified" wins even when "timestamp" is present too, which is why Record can
		// leave an old "timestamp" in place.
		if (TimeAttribute("modified", &time))
			return time;
		const QString* stamp = FindAttribute("timestamp");
		int64 seconds = 0;
		if (stamp != nullptr) {
			std::string text = stamp->toStdString();
			// The upper bound keeps the conversion to microseconds from overflowing: "1700000000"
			// becomes 1700000000000000.
			if (ParseNumber(text.data(), text.data() + text.size(), &seconds) && seconds >= 0 &&
			    seconds < std::numeric_limits<int64>::max() / 1000000)
				return seconds * 1000000;
		}
		// Zero stands for an unknown time and sorts behind every later one.
		return 0;
	}

	// Everything the node holds, written out unambiguously; adjacent texts (or CDATA sections)
	// count as one, as they mean one.
	void Describe(QString* out) const
	{
		// Every string is preceded by its length ("ab" becomes "2:ab"), so no content can pass for
		// structure and two different trees cannot give the same description.
		switch (kind) {
		case Kind::Element:
			*out += QLatin1Char('<');
			AddField(qualifiedName, out);
			AddField(namespaceUri, out);
			AddField(name, out);
			for (const Namespace& declaration : namespaces) {
				*out += QLatin1Char('n');
				AddField(declaration.prefix, out);
				AddField(declaration.uri, out);
			}
			for (const Attribute& attribute : attributes) {
				*out += QLatin1Char('a');
				AddField(attribute.qualifiedName, out);
				AddField(attribute.namespaceUri, out);
				AddField(attribute.name, out);
				AddField(attribute.value, out);
			}
			// Joins runs of the same kind: the texts "a" and "b" give "t2:ab", just as a single
			// text "ab" does. Without this, a text the reader delivers in different pieces the
			// second time would look like a change. Text and CDATA stay apart.
			for (size_t i = 0; i < children.size();) {
				const Node& child = *children[i];
				if (child.kind != Kind::Text && child.kind != Kind::CData) {
					child.Describe(out);
					i++;
					continue;
				}
				QString joined;
				for (; i < children.size() && children[i]->kind == child.kind; i++)
					joined += children[i]->text;
				*out += child.kind == Kind::Text ? QLatin1Char('t') : QLatin1Char('c');
				AddField(joined, out);
			}
			*out += QLatin1Char('>');
			break;
		case Kind::Text:
		case Kind::CData:
			*out += kind == Kind::Text ? QLatin1Char('t') : QLatin1Char('c');
			AddField(text, out);
			break;
		case Kind::Comment:
			*out += QLatin1Char('m');
			AddField(text, out);
			break;
		case Kind::Instruction:
			*out += QLatin1Char('p');
			AddField(target, out);
			AddField(text, out);
			break;
		}
	}

	void Write(QXmlStreamWriter& writer) const
	{
		switch (kind) {
		case Kind::Element:
			// Names and declarations are written just as they were read, the declarations as
			// ordinary attributes, so the writer has no prefixes to make up.
			writer.writeStartElement(qualifiedName);
			for (const Namespace& declaration : namespaces) {
				writer.writeAttribute(declaration.prefix.isEmpty()
				                          ? QStringLiteral("xmlns")
				                          : QStringLiteral("xmlns:") + declaration.prefix,
				                      declaration.uri);
			}
			for (const Attribute& attribute : attributes)
				writer.writeAttribute(attribute.qualifiedName, attribute.value);
			for (const std::unique_ptr<Node>& child : children)
				child->Write(writer);
			writer.writeEndElement();
			break;
		case Kind::Text:
			// A carriage return written as itself would read back as a line feed.
			for (qsizetype start = 0; start <= text.size();) {
				// Splits the text at carriage returns: "a\rb" is written as "a", the reference
				// &#13;, and "b". A text without any goes out in one piece, an empty one not at
				// all.
				qsizetype cr = text.indexOf(QLatin1Char('\r'), start);
				if (cr < 0)
					cr = text.size();
				if (cr > start)
					writer.writeCharacters(text.mid(start, cr - start));
				if (cr < text.size())
					writer.writeEntityReference(QStringLiteral("#13"));
				start = cr + 1;
			}
			break;
		case Kind::CData:
			writer.writeCDATA(text);
			break;
		case Kind::Comment:
			writer.writeComment(text);
			break;
		case Kind::Instruction:
			writer.writeProcessingInstruction(target, text);
			break;
		}
	}

	Kind kind;
	// Not owned; null for the root and for comments and instructions beside it.
	Node* parent;
	QString qualifiedName; // elements
	QString namespaceUri;
	QString name;
	std::vector<Namespace> namespaces;
	std::vector<Attribute> attributes;
	// Owned, in document order. The nodes stay at their addresses when the vector grows or
	// shrinks, so raw Node pointers outlast changes among their siblings.
	std::vector<std::unique_ptr<Node>> children;
	QString text;   // text, CDATA, comment, instruction data
	QString target; // instruction target
};

XbelDocument::XbelDocument() = default;

XbelDocument::~XbelDocument() = default;

// Returns to the empty record. fRoot points into fTopLevel, so the two have to be reset together.
void XbelDocument::Clear()
{
	fTopLevel.clear();
	fRoot = nullptr;
	fVersion.clear();
	fStandalone = false;
	fRewritable = true;
	// -1 means not checked yet; IsRewritable sets it to 1 or 0.
	fFaithful = -1;
}

// The check writes and parses the whole record, so its result is kept until the next Clear. Later
// calls repeat it even if the tree has been edited in between.
bool XbelDocument::IsRewritable() const
{
	// Only what writes back as it was read may be rewritten.
	if (fRewritable && fFaithful < 0)
		fFaithful = WritesBackFaithfully() ? 1 : 0;
	return fRewritable && fFaithful == 1;
}

bool XbelDocument::WritesBackFaithfully() const
{
	// An empty record (no file yet) holds nothing to lose.
	if (fTopLevel.empty())
		return true;
	std::string bytes;
	if (Serialize(&bytes) != B_OK)
		return false;
	XbelDocument copy;
	// Reads the copy's fRewritable and not its IsRewritable(), which would make another copy to
	// check that one, and so on without end.
	return copy.SetTo(bytes.data(), bytes.size()) == B_OK && copy.fRewritable &&
	       copy.Description() == Description();
}

std::string XbelDocument::Description() const
{
	QString out;
	for (const std::unique_ptr<Node>& node : fTopLevel)
		node->Describe(&out);
	return out.toStdString();
}

status_t XbelDocument::SetTo(const char* data, size_t size)
{
	Clear();
	// The byte array's size is signed; a larger value would not fit it.
	if (size > size_t(std::numeric_limits<qsizetype>::max()))
		return B_BAD_DATA;
	// The bytes are not copied, so `data` must stay valid during the call. The nodes hold strings
	// of their own, so it may go afterwards.
	QXmlStreamReader reader(QByteArray::fromRawData(data, qsizetype(size)));
	Node* current = nullptr;
	int depth = 0;
	// Puts a node below the open element, or at the top level when none is open, and returns its
	// address, since ownership has moved into the tree.
	auto add = [&](std::unique_ptr<Node> node) {
		Node* added = node.get();
		if (current != nullptr)
			current->children.push_back(std::move(node));
		else
			fTopLevel.push_back(std::move(node));
		return added;
	};
	bool failed = false;
	while (!failed && !reader.atEnd()) {
		switch (reader.readNext()) {
		case QXmlStreamReader::StartDocument:
			fVersion = reader.documentVersion().toString().toStdString();
			fStandalone = reader.isStandaloneDocument();
			break;
		// Neither is kept in the tree, so writing it back would lose them. Such a record can be
		// read but not rewritten.
		case QXmlStreamReader::DTD:
		case QXmlStreamReader::EntityReference:
			fRewritable = false;
			break;
		case QXmlStreamReader::StartElement: {
			// Describe, Write and the destruction of the nodes all recurse, so this limit also
			// bounds the stack they use.
			if (++depth > kMaxDepth) {
				// The break below leaves only the switch; it is this flag that ends the loop.
				failed = true;
				break;
			}
			auto element = std::make_unique<Node>(Node::Kind::Element, current);
			element->qualifiedName = reader.qualifiedName().toString();
			element->namespaceUri = reader.namespaceUri().toString();
			element->name = reader.name().toString();
			// Plain assignment is enough, as the loop runs only while `failed` is false. The
			// checks further down in this case have to add to it.
			failed = !IsXmlText(element->qualifiedName);
			for (const QXmlStreamNamespaceDeclaration& declaration :
			     reader.namespaceDeclarations()) {
				// A prefix declared twice on one element is a repeated attribute, which is not
				// XML; the reader lets it through and binds the prefix to one of the two, so
				// what is written back would read differently.
				for (const Node::Namespace& earlier : element->namespaces)
					failed = failed || earlier.prefix == declaration.prefix();
				element->namespaces.push_back(
				    {declaration.prefix().toString(), declaration.namespaceUri().toString()});
				failed = failed || !IsXmlText(element->namespaces.back().prefix) ||
				         !IsXmlText(element->namespaces.back().uri);
			}
			for (const QXmlStreamAttribute& attribute : reader.attributes()) {
				// Defaults come from the document type, which stays with the file.
				if (attribute.isDefault())
					continue;
				element->attributes.push_back(
				    {attribute.qualifiedName().toString(), attribute.namespaceUri().toString(),
				     attribute.name().toString(), attribute.value().toString()});
				failed = failed || !IsXmlText(element->attributes.back().qualifiedName) ||
				         !IsXmlText(element->attributes.back().value);
			}
			// The element becomes `current` only after it is placed, so that it lands under its
			// parent. EndElement goes back up through the parent pointer.
			Node* added = add(std::move(element));
			if (current == nullptr)
				fRoot = added;
			current = added;
			break;
		}
		case QXmlStreamReader::EndElement:
			depth--;
			current = current != nullptr ? current->parent : nullptr;
			break;
		case QXmlStreamReader::Characters: {
			// White space outside the root is not content; the writer places its own.
			if (current == nullptr)
				break;
			auto text = std::make_unique<Node>(
			    reader.isCDATA() ? Node::Kind::CData : Node::Kind::Text, current);
			text->text = reader.text().toString();
			failed = !IsXmlText(text->text);
			add(std::move(text));
			break;
		}
		case QXmlStreamReader::Comment: {
			auto comment = std::make_unique<Node>(Node::Kind::Comment, current);
			comment->text = reader.text().toString();
			failed = !IsXmlText(comment->text);
			add(std::move(comment));
			break;
		}
		case QXmlStreamReader::ProcessingInstruction: {
			auto instruction = std::make_unique<Node>(Node::Kind::Instruction, current);
			instruction->target = reader.processingInstructionTarget().toString();
			instruction->text = reader.processingInstructionData().toString();
			failed = !IsXmlText(instruction->target) || !IsXmlText(instruction->text);
			add(std::move(instruction));
			break;
		}
		// Nothing to store here; reader errors are dealt with once after the loop.
		default:
			break;
		}
	}
	// A well-formed document of another kind is refused too: the root must be "xbel" without a
	// namespace.
	if (failed || reader.hasError() || fRoot == nullptr || !fRoot->Is(QString(), "xbel")) {
		// No half-read tree is left behind. The object now looks like an empty record, so callers
		// must heed the status: recording into it and writing that out would replace the old
		// entries.
		Clear();
		return B_BAD_DATA;
	}
	return B_OK;
}

XbelDocument::Node* XbelDocument::EnsureRoot()
{
	if (fRoot != nullptr)
		return fRoot;
	auto root = std::make_unique<Node>(Node::Kind::Element);
	root->qualifiedName = root->name = QStringLiteral("xbel");
	root->attributes.push_back(
	    {QStringLiteral("version"), QString(), QStringLiteral("version"), QStringLiteral("1.0")});
	// With both prefixes declared on the root, elements added below find them in scope and need no
	// declarations of their own.
	root->namespaces.push_back({QStringLiteral("bookmark"), kBookmarkNamespace});
	root->namespaces.push_back({QStringLiteral("mime"), kMimeNamespace});
	// This newline puts the closing tag on its own line, and AppendChild derives the bookmarks'
	// indentation from it.
	auto closing = std::make_unique<Node>(Node::Kind::Text, root.get());
	closing->text = QStringLiteral("\n");
	root->children.push_back(std::move(closing));
	fRoot = root.get();
	fTopLevel.push_back(std::move(root));
	return fRoot;
}

XbelDocument::Node* XbelDocument::FindBookmark(const std::string& path) const
{
	if (fRoot == nullptr)
		return nullptr;
	for (const std::unique_ptr<Node>& child : fRoot->children) {
		if (!child->Is(QString(), "bookmark"))
			continue;
		const QString* href = child->FindAttribute("href");
		std::string found;
		if (href != nullptr && PathFromUri(href->toStdString(), &found) && found == path)
			return child.get();
	}
	return nullptr;
}

// Zero when the application has no entry or none with a readable time.
bigtime_t XbelDocument::LatestTime(const char* application) const
{
	bigtime_t latest = 0;
	if (fRoot == nullptr)
		return latest;
	for (const std::unique_ptr<Node>& child : fRoot->children) {
		if (!child->Is(QString(), "bookmark"))
			continue;
		for (const Node* entry : child->Applications()) {
			if (entry->Names(application))
				latest = std::max(latest, entry->ApplicationTime());
		}
	}
	return latest;
}

std::vector<XbelDocument::RecentFile> XbelDocument::RecentFiles(const char* application) const
{
	struct Found {
		RecentFile file;
		size_t order;
	};
	std::vector<Found> found;
	if (fRoot == nullptr)
		return {};
	for (size_t i = 0; i < fRoot->children.size(); i++) {
		const Node* bookmark = fRoot->children[i].get();
		if (!bookmark->Is(QString(), "bookmark"))
			continue;
		const QString* href = bookmark->FindAttribute("href");
		RecentFile file{std::string(), std::string(), 0};
		if (href == nullptr || !PathFromUri(href->toStdString(), &file.path))
			continue;
		// With no application given, a bookmark counts even if it lists no applications at all.
		bool used = application == nullptr;
		for (const Node* entry : bookmark->Applications()) {
			if (application == nullptr || entry->Names(application)) {
				used = true;
				file.time = std::max(file.time, entry->ApplicationTime());
			}
		}
		if (!used)
			continue;
		// The bookmark's own times do not say which application caused them, so they count only
		// when all applications are asked about.
		if (application == nullptr) {
			for (const char* attribute : {"added", "modified", "visited"}) {
				bigtime_t time = 0;
				if (bookmark->TimeAttribute(attribute, &time))
					file.time = std::max(file.time, time);
			}
		}
		file.mimeType = bookmark->MimeType().toStdString();
		found.push_back({std::move(file), i});
	}
	// Newest first; of equal times the one later in the file, which was added later.
	std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
		return a.file.time != b.file.time ? a.file.time > b.file.time : a.order > b.order;
	});
	std::vector<RecentFile> files;
	std::set<std::string> seen;
	// Several bookmarks may decode to the same path. Dropping repeats after sorting keeps the
	// newest of them.
	for (Found& item : found) {
		if (seen.insert(item.file.path).second)
			files.push_back(std::move(item.file));
	}
	return files;
}

// Goes down level by level from bookmark to application entry, using what exists and creating only
// what is missing, so other applications' entries and unknown elements are left as they are.
void XbelDocument::Record(const std::string& path, const char* mimeType, const char* application,
                          const char* exec, bigtime_t now)
{
	Node* root = EnsureRoot();
	bigtime_t latest = LatestTime(application);
	// Keeps the application's records in order even when the clock stands still or goes back: with
	// a latest time of 5000 and now at 1000, the stamp is for 5001.
	QString stamp = QString::fromStdString(FormatTime(latest >= now ? latest + 1 : now));

	Node* bookmark = FindBookmark(path);
	if (bookmark == nullptr) {
		std::unique_ptr<Node> created = root->NewElement(QString(), "bookmark", nullptr);
		created->SetAttribute("href", QString::fromStdString(UriFromPath(path)));
		created->SetAttribute("added", stamp);
		bookmark = root->AppendChild(std::move(created));
	}
	bookmark->SetAttribute("modified", stamp);
	bookmark->SetAttribute("visited", stamp);

	Node* info = bookmark->FirstChild(QString(), "info");
	if (info == nullptr)
		info = bookmark->AppendChild(bookmark->NewElement(QString(), "info", nullptr));
	Node* metadata = nullptr;
	for (const std::unique_ptr<Node>& child : info->children) {
		const QString* owner = child->FindAttribute("owner");
		if (child->Is(QString(), "metadata") && owner != nullptr && *owner == kMetadataOwner) {
			metadata = child.get();
			break;
		}
	}
	if (metadata == nullptr) {
		std::unique_ptr<Node> created = info->NewElement(QString(), "metadata", nullptr);
		created->SetAttribute("owner", kMetadataOwner);
		metadata = info->AppendChild(std::move(created));
	}
	// A type already recorded is kept; `mimeType` is used only when there is none.
	if (metadata->FirstChild(kMimeNamespace, "mime-type") == nullptr) {
		std::unique_ptr<Node> type = metadata->NewElement(kMimeNamespace, "mime-type", "mime");
		type->SetAttribute("type", QString::fromUtf8(mimeType));
		metadata->AppendChild(std::move(type));
	}
	Node* applications = metadata->FirstChild(kBookmarkNamespace, "applications");
	if (applications == nullptr) {
		applications = metadata->AppendChild(
		    metadata->NewElement(kBookmarkNamespace, "applications", "bookmark"));
	}
	Node* entry = nullptr;
	for (const std::unique_ptr<Node>& child : applications->children) {
		if (child->Is(kBookmarkNamespace, "application") && child->Names(application)) {
			entry = child.get();
			break;
		}
	}
	if (entry == nullptr) {
		std::unique_ptr<Node> created =
		    applications->NewElement(kBookmarkNamespace, "application", "bookmark");
		// Name and command are set only when the entry is created. An existing entry keeps the
		// command it has.
		created->SetAttribute("name", QString::fromUtf8(application));
		created->SetAttribute("exec", QString::fromUtf8(exec));
		entry = applications->AppendChild(std::move(created));
	}
	int64 count = 0;
	const QString* previous = entry->FindAttribute("count");
	if (previous != nullptr) {
		std::string text = previous->toStdString();
		// A failed parse can leave part of a number behind, hence the reset.
		if (!ParseNumber(text.data(), text.data() + text.size(), &count))
			count = 0;
	}
	// Clamping before adding keeps the result between 1 and kMaxCount: "7" becomes 8, "-5" becomes
	// 1, and 2147483647 stays as it is.
	count = std::clamp<int64>(count, 0, kMaxCount - 1) + 1;
	entry->SetAttribute("modified", stamp);
	entry->SetAttribute("count", QString::number(count));
}

// Drops the application's oldest entries beyond maxCount. Bookmarks that do not name it are not
// touched.
void XbelDocument::Trim(const char* application, size_t maxCount)
{
	if (fRoot == nullptr)
		return;
	struct Mine {
		Node* bookmark;
		bigtime_t time;
		size_t order;
	};
	std::vector<Mine> mine;
	for (size_t i = 0; i < fRoot->children.size(); i++) {
		Node* bookmark = fRoot->children[i].get();
		if (!bookmark->Is(QString(), "bookmark"))
			continue;
		bool named = false;
		bigtime_t time = 0;
		for (const Node* entry : bookmark->Applications()) {
			if (entry->Names(application)) {
				named = true;
				time = std::max(time, entry->ApplicationTime());
			}
		}
		if (named)
			mine.push_back({bookmark, time, i});
	}
	if (mine.size() <= maxCount)
		return;
	// The same order as in RecentFiles, so what goes is what would be listed last.
	std::sort(mine.begin(), mine.end(), [](const Mine& a, const Mine& b) {
		return a.time != b.time ? a.time > b.time : a.order > b.order;
	});
	// With 102 bookmarks and a limit of 100, this handles indexes 100 and 101, the two oldest.
	for (size_t i = maxCount; i < mine.size(); i++) {
		Node* bookmark = mine[i].bookmark;
		std::vector<Node*> entries = bookmark->Applications();
		// If another application is listed too, the bookmark stays and loses only our entries;
		// otherwise it goes as a whole.
		bool shared = std::any_of(entries.begin(), entries.end(),
		                          [&](const Node* entry) { return !entry->Names(application); });
		if (!shared) {
			// Shifts the root's children, which makes the stored `order` values stale, but they
			// are no longer needed after the sort. The other bookmark pointers remain valid.
			fRoot->RemoveChild(bookmark);
			continue;
		}
		// `entries` is a separate list, so removing elements from the tree does not disturb this
		// loop.
		for (Node* entry : entries) {
			if (entry->Names(application))
				entry->parent->RemoveChild(entry);
		}
	}
}

status_t XbelDocument::Flatten(std::string* data) const
{
	if (data == nullptr)
		return B_BAD_VALUE;
	if (!IsRewritable())
		return B_NOT_ALLOWED;
	std::string bytes;
	status_t status = Serialize(&bytes);
	if (status != B_OK)
		return status;
	// Never hand out what would not read back.
	QXmlStreamReader check(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
	while (!check.atEnd())
		check.readNext();
	// IsRewritable may have judged the tree before it was edited, so the final text is parsed as
	// well. On any error *data is left untouched.
	if (check.hasError())
		return B_BAD_DATA;
	*data = std::move(bytes);
	return B_OK;
}

status_t XbelDocument::Serialize(std::string* data) const
{
	// Into a string, not a device: a device is a QObject, which would tie Qt's data for this
	// thread to it.
	QString text;
	QXmlStreamWriter writer(&text);
	// The tree carries its own white space; automatic formatting would add more on every rewrite.
	writer.setAutoFormatting(false);
	// The declaration as the writer gives it to a device (it names no encoding for a string).
	const QString version =
	    fVersion.empty() ? QStringLiteral("1.0") : QString::fromStdString(fVersion);
	// Set before the first write, because the writer appends to this same string.
	text = QStringLiteral("<?xml version=\"") + version + QStringLiteral("\" encoding=\"UTF-8\"") +
	       (fStandalone ? QStringLiteral(" standalone=\"yes\"") : QString()) + QStringLiteral("?>");
	for (const std::unique_ptr<Node>& node : fTopLevel) {
		// Puts each top-level item on its own line. SetTo ignores white space outside the root, so
		// these newlines do not pile up.
		writer.writeCharacters(QStringLiteral("\n"));
		node->Write(writer);
	}
	writer.writeEndDocument();
	if (writer.hasError())
		return B_ERROR;
	const QByteArray bytes = text.toUtf8();
	data->assign(bytes.constData(), size_t(bytes.size()));
	return B_OK;
}

std::string XbelDocument::UriFromPath(const std::string& path)
{
	QByteArray encoded =
	    QByteArray::fromStdString(path).toPercentEncoding(QByteArray(kUriPathCharacters));
	return "file://" + encoded.toStdString();
}

bool XbelDocument::PathFromUri(const std::string& uri, std::string* path)
{
	constexpr char kScheme[] = "file://";
	constexpr size_t kSchemeLength = sizeof(kScheme) - 1;
	// The scheme is compared without regard to case, and both slashes after the colon are
	// required.
	if (uri.size() < kSchemeLength ||
	    QByteArray::fromStdString(uri.substr(0, kSchemeLength)).toLower() != kScheme)
		return false;
	size_t slash = uri.find('/', kSchemeLength);
	if (slash == std::string::npos)
		return false;
	QByteArray host = QByteArray::fromStdString(uri.substr(kSchemeLength, slash - kSchemeLength));
	if (!host.isEmpty() && host.toLower() != "localhost")
		return false;
	std::string encoded = uri.substr(slash);
	// A query or fragment has no place in a local file's URI.
	if (encoded.find_first_of("?#") != std::string::npos)
		return false;
	QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(encoded));
	// An encoded zero byte (%00) would cut the path short wherever it is used as a C string.
	if (decoded.contains('\0'))
		return false;
	*path = decoded.toStdString();
	return true;
}

std::string XbelDocument::FormatTime(bigtime_t time)
{
	using namespace std::chrono;
	sys_time<microseconds> point{microseconds(time)};
	// floor rounds towards the earlier day, so the time of day is never negative, even before
	// 1970: -1 gives 1969-12-31T23:59:59.999999Z.
	sys_days day = floor<days>(point);
	year_month_day date{day};
	hh_mm_ss<microseconds> clock{point - day};
	char text[40];
	// Always UTC with six decimals, so no microsecond is lost when ParseTime reads it back:
	// 1500000 gives 1970-01-01T00:00:01.500000Z.
	std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%06ldZ", int(date.year()),
	              unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
	              int(clock.minutes().count()), int(clock.seconds().count()),
	              long(clock.subseconds().count()));
	return text;
}

bool XbelDocument::ParseTime(const std::string& text, bigtime_t* time)
{
	using namespace std::chrono;
	// YYYY-MM-DDTHH:MM:SS is 19 characters.
	const char* s = text.c_str();
	int y, mo, d, h, mi, sec;
	// 20 characters is the least possible: the 19 of date and time plus a zone, which is required.
	// The tests run from left to right and end at the first mismatch.
	if (text.size() < 20 || !ParseDigits(s, 4, &y) || s[4] != '-' || !ParseDigits(s + 5, 2, &mo) ||
	    s[7] != '-' || !ParseDigits(s + 8, 2, &d) || (s[10] != 'T' && s[10] != 't') ||
	    !ParseDigits(s + 11, 2, &h) || s[13] != ':' || !ParseDigits(s + 14, 2, &mi) ||
	    s[16] != ':' || !ParseDigits(s + 17, 2, &sec))
		return false;
	year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
	// ok() refuses days such as 30 February. Second 60 is allowed for leap seconds and comes out
	// as the first second of the next minute.
	if (!date.ok() || h > 23 || mi > 59 || sec > 60)
		return false;
	size_t at = 19;
	int64 micros = 0;
	if (s[at] == '.' || s[at] == ',') {
		at++;
		int64 scale = 100000;
		size_t digits = 0;
		// Each digit is worth a tenth of the one before, so ".5" gives 500000. After six digits
		// the scale is 0 and further ones are accepted without effect: ".1234567" gives 123456.
		for (; at < text.size() && s[at] >= '0' && s[at] <= '9'; at++, digits++) {
			micros += (s[at] - '0') * scale;
			scale /= 10;
		}
		if (digits == 0)
			return false;
	}
	int64 offset = 0; // seconds east of UTC
	if (at < text.size() && (s[at] == 'Z' || s[at] == 'z')) {
		at++;
	} else if (at < text.size() && (s[at] == '+' || s[at] == '-')) {
		int sign = s[at] == '-' ? -1 : 1;
		int oh, om;
		// The offset may be written "+02:00" or "+0200". Testing the exact remaining length first
		// keeps the reads inside the text and rules out anything after it.
		if (text.size() - at == 6 && ParseDigits(s + at + 1, 2, &oh) && s[at + 3] == ':' &&
		    ParseDigits(s + at + 4, 2, &om)) {
			at += 6;
		} else if (text.size() - at == 5 && ParseDigits(s + at + 1, 2, &oh) &&
		           ParseDigits(s + at + 3, 2, &om)) {
			at += 5;
		} else {
			return false;
		}
		if (oh > 23 || om > 59)
			return false;
		offset = sign * (oh * 3600 + om * 60);
	} else {
		return false;
	}
	// Catches text following a 'Z'.
	if (at != text.size())
		return false;
	// Local time minus the offset is UTC: 1970-01-01T02:00:01+02:00 is 7201 - 7200 = 1 second,
	// stored as 1000000.
	int64 seconds = int64(sys_days(date).time_since_epoch().count()) * 86400 + h * 3600 + mi * 60 +
	                sec - offset;
	*time = seconds * 1000000 + micros;
	return true;
}
