/*
 * Reads a SOAP request in one pass over a narrow subset of XML and returns nullopt on anything
 * outside it, so ReadSandboxSoapRequest can hand the same bytes to ReadSoapRequest. plainBytes
 * screens the raw bytes first. Parser then walks the tags with a stack of open elements and a
 * stack of namespace bindings that each end tag cuts back. The Envelope's namespace sets the
 * version, the first child of Body names the operation, and that element's children become
 * text-only arguments.
 */
#include "TPlainSoapReader.h"

#include "TextUtils.h"

#include <QByteArrayView>

#include <cstring>
#include <vector>

namespace {

// Compared byte for byte with the resolved namespace URI, with no normalisation.
constexpr std::string_view xsiNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view envelope11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view envelope12 = "http://www.w3.org/2003/05/soap-envelope";
// More attributes on one element than a request has: left to the general reader.
constexpr size_t maxAttributes = 64;

// ASCII letters and underscore only: a name with any other character fails, which leaves the
// document to the general reader.
bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Carriage returns never get this far (see plainBytes).
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The Char production of XML 1.0: tab, LF, CR and the planes minus surrogates, U+FFFE and U+FFFF;
// used to vet character references.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a value that isXmlChar accepted. Example: U+4E2D takes the three-byte branch and gives
// 0xE4, 0xB8, 0xAD.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// What the fast pass leaves to the general reader whatever the structure: line breaks that XML would
// normalise, "]]>" in text, bytes that are not UTF-8, and characters whose treatment differs between
// XML readers (C0 controls, DEL, C1 controls, U+FFFE and U+FFFF).
bool plainBytes(std::string_view x)
{
    // Checked first, so the byte tests below only meet well-formed sequences.
    if (!QByteArrayView(x.data(), static_cast<qsizetype>(x.size())).isValidUtf8())
        return false;
    if (x.find("]]>") != std::string_view::npos)
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        const auto c = static_cast<unsigned char>(x[i]);
        // CR is refused here, which is why isSpace and quoted never need to handle it.
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
            return false;
        // In valid UTF-8, 0xC2 followed by 0x80 to 0x9F encodes U+0080 to U+009F, the C1 controls.
        if (c == 0xC2 && i + 1 < x.size() && static_cast<unsigned char>(x[i + 1]) < 0xA0)
            return false;
        // EF BF BE and EF BF BF are U+FFFE and U+FFFF; in valid UTF-8 the test >= 0xBE after EF BF
        // catches exactly these two.
        if (c == 0xEF && i + 2 < x.size() && static_cast<unsigned char>(x[i + 1]) == 0xBF &&
            static_cast<unsigned char>(x[i + 2]) >= 0xBE)
            return false;
    }
    return true;
}

// Every name, value and binding is a view into the input, which must outlive the Parser; p_ only
// moves forward.
class Parser
{
public:
    explicit Parser(std::string_view x) : p_(x.data()), end_(x.data() + x.size()) {}

    std::optional<TSoapRequest> run();

private:
    struct Name
    {
        std::string_view prefix;
        std::string_view local;
        std::string_view qualified;
    };
    struct Attribute
    {
        Name name;
        std::string_view value;
    };
    struct Binding
    {
        std::string_view prefix;
        std::string_view uri;
    };
    struct Open
    {
        std::string_view qualified;
        size_t bindings; // bindings_.size() before the element's own declarations
    };

    bool at(std::string_view s) const
    {
        return static_cast<size_t>(end_ - p_) >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
    }
    void skipSpace()
    {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    bool name(Name& out);
    bool quoted(std::string_view& out);
    bool declaration();
    bool reference(std::string& out);
    bool text(std::string* out);
    bool resolve(std::string_view prefix, std::string_view& uri) const;

    const char* p_;
    const char* end_;
    std::vector<Binding> bindings_;
    std::vector<Open> open_;
    std::vector<Attribute> attributes_;
};

// Reads a name with at most one colon: "soap:Body" gives prefix "soap" and local "Body". A second
// colon, as in "a:b:c", fails, as does a colon with no name start after it.
bool Parser::name(Name& out)
{
    const char* start = p_;
    if (p_ == end_ || !isNameStart(*p_))
        return false;
    while (p_ < end_ && isNameChar(*p_))
        ++p_;
    if (p_ < end_ && *p_ == ':') {
        const char* colon = p_++;
        if (p_ == end_ || !isNameStart(*p_))
            return false;
        while (p_ < end_ && isNameChar(*p_))
            ++p_;
        out.prefix = std::string_view(start, static_cast<size_t>(colon - start));
        out.local = std::string_view(colon + 1, static_cast<size_t>(p_ - colon - 1));
    } else {
        out.prefix = {};
        out.local = std::string_view(start, static_cast<size_t>(p_ - start));
    }
    out.qualified = std::string_view(start, static_cast<size_t>(p_ - start));
    return p_ == end_ || *p_ != ':';
}

// A quoted attribute value without references or characters that attribute normalisation would change.
bool Parser::quoted(std::string_view& out)
{
    // Refuses '<' and '&', and also tab and LF, which attribute normalisation would turn into
    // spaces. The returned view excludes the quotes, and p_ ends past the closing one.
    if (p_ == end_ || (*p_ != '"' && *p_ != '\''))
        return false;
    const char quote = *p_++;
    const char* start = p_;
    while (p_ < end_ && *p_ != quote) {
        if (*p_ == '<' || *p_ == '&' || *p_ == '\t' || *p_ == '\n')
            return false;
        ++p_;
    }
    if (p_ == end_)
        return false;
    out = std::string_view(start, static_cast<size_t>(p_ - start));
    ++p_;
    return true;
}

// <?xml version="1.0"?> with an optional encoding of UTF-8.
bool Parser::declaration()
{
    p_ += 5; // "<?xml"
    const auto pseudo = [&](std::string_view attribute, std::string_view& value) {
        const char* before = p_;
        skipSpace();
        // Each pseudo-attribute must be preceded by at least one space.
        if (p_ == before || !at(attribute))
            return false;
        p_ += attribute.size();
        skipSpace();
        if (p_ == end_ || *p_ != '=')
            return false;
        ++p_;
        skipSpace();
        return quoted(value);
    };
    std::string_view version;
    if (!pseudo("version", version) || version != "1.0")
        return false;
    const char* afterVersion = p_;
    std::string_view encoding;
    if (pseudo("encoding", encoding)) {
        if (QByteArrayView(encoding.data(), static_cast<qsizetype>(encoding.size()))
                .compare("utf-8", Qt::CaseInsensitive) != 0)
            return false;
    } else {
        // With no encoding, p_ rewinds to just after version, since the failed attempt may have
        // consumed spaces or more; a standalone declaration then fails at the ?> test.
        p_ = afterVersion;
    }
    skipSpace();
    if (!at("?>"))
        return false;
    p_ += 2;
    return true;
}

// One of the five predefined entities or a character reference, at '&'.
bool Parser::reference(std::string& out)
{
    ++p_;
    static const struct
    {
        std::string_view name;
        char c;
    } predefined[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& e : predefined) {
        if (at(e.name)) {
            p_ += e.name.size();
            out += e.c;
            return true;
        }
    }
    if (p_ == end_ || *p_ != '#')
        return false;
    ++p_;
    const bool hex = p_ < end_ && *p_ == 'x';
    if (hex)
        ++p_;
    char32_t value = 0;
    int digits = 0;
    // At most seven digits are read, leading zeros included, which keeps value far from overflow.
    // Example: "&#x4E2D;" builds 0x4, 0x4E, 0x4E2, 0x4E2D.
    for (; p_ < end_ && *p_ != ';'; ++p_, ++digits) {
        const char c = *p_;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        if (digits >= 7)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    // Refuses a missing ';', "&#;" and "&#x;", and values outside Char such as 0 or a surrogate.
    if (p_ == end_ || digits == 0 || !isXmlChar(value))
        return false;
    ++p_;
    appendUtf8(out, value);
    return true;
}

// Character data up to the next '<'; appended to `out` when given.
bool Parser::text(std::string* out)
{
    // Without out, references are still parsed into scratch, so a bad one rejects the document.
    std::string scratch;
    std::string& sink = out ? *out : scratch;
    while (p_ < end_ && *p_ != '<') {
        if (*p_ == '&') {
            if (!reference(sink))
                return false;
            continue;
        }
        const char* start = p_;
        while (p_ < end_ && *p_ != '<' && *p_ != '&')
            ++p_;
        if (out)
            out->append(start, static_cast<size_t>(p_ - start));
    }
    return true;
}

bool Parser::resolve(std::string_view prefix, std::string_view& uri) const
{
    // Scanning from the back makes the innermost declaration win. An undeclared empty prefix
    // resolves to no namespace and succeeds; an undeclared other prefix fails.
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
        if (b->prefix == prefix) {
            uri = b->uri;
            return true;
        }
    }
    uri = {};
    return prefix.empty();
}

std::optional<TSoapRequest> Parser::run()
{
    // The declaration is read only as "<?xml" plus white space; any other "<?" reaches the
    // start-tag code and fails at the name.
    if (at("<?xml") && end_ - p_ > 5 && isSpace(p_[5]) && !declaration())
        return std::nullopt;
    TSoapRequest req;
    std::string_view envNs;
    bool inBody = false;
    bool haveOp = false;
    bool sawRoot = false;
    std::string value;
    while (true) {
        // Outside the root only white space is allowed, and a second root is refused. Empty input
        // breaks out and fails below for lack of a root.
        if (open_.empty()) {
            skipSpace();
            if (p_ == end_)
                break;
            if (sawRoot || *p_ != '<')
                return std::nullopt;
        } else if (p_ == end_) {
            return std::nullopt;
        }
        if (*p_ != '<') {
            if (!text(nullptr))
                return std::nullopt;
            continue;
        }
        ++p_;
        if (p_ < end_ && *p_ == '/') {
            ++p_;
            Name n;
            if (!name(n))
                return std::nullopt;
            skipSpace();
            // The end tag must repeat the innermost start tag's qualified name, prefix included.
            if (p_ == end_ || *p_ != '>' || open_.empty() || open_.back().qualified != n.qualified)
                return std::nullopt;
            ++p_;
            // Drops the bindings the closed element declared, restoring its parent's scope.
            bindings_.resize(open_.back().bindings);
            open_.pop_back();
            if (open_.size() == 1)
                inBody = false;
            continue;
        }

        // A start tag; comments, processing instructions, CDATA and declarations are not read here.
        Name element;
        if (!name(element))
            return std::nullopt;
        // Taken before this element's own declarations, so its end tag can cut back to it.
        const size_t outerBindings = bindings_.size();
        attributes_.clear();
        while (true) {
            const char* before = p_;
            skipSpace();
            if (p_ == end_)
                return std::nullopt;
            if (*p_ == '>' || *p_ == '/')
                break;
            Attribute a;
            if (p_ == before || !name(a.name))
                return std::nullopt;
            skipSpace();
            if (p_ == end_ || *p_ != '=')
                return std::nullopt;
            ++p_;
            skipSpace();
            if (!quoted(a.value))
                return std::nullopt;
            // Compares local names only, so x and a:x together, or a and xmlns:a, are refused too.
            for (const Attribute& other : attributes_)
                if (other.name.local == a.name.local)
                    return std::nullopt;
            if (attributes_.size() == maxAttributes)
                return std::nullopt;
            attributes_.push_back(a);
            // Bindings are pushed while attributes are read but used only after the loop, so a
            // declaration may come after the attribute that needs it.
            if (a.name.prefix.empty() && a.name.local == "xmlns") {
                bindings_.push_back({{}, a.value});
            } else if (a.name.prefix == "xmlns") {
                if (a.value.empty() || a.name.local == "xml" || a.name.local == "xmlns")
                    return std::nullopt;
                bindings_.push_back({a.name.local, a.value});
            }
        }
        const bool empty = *p_ == '/';
        if (empty && (end_ - p_ < 2 || p_[1] != '>'))
            return std::nullopt;
        p_ += empty ? 2 : 1;
        std::string_view ns;
        // The element's own declarations are already on the stack, so a prefix declared on this
        // same tag resolves.
        if (element.prefix == "xml" || element.prefix == "xmlns" || !resolve(element.prefix, ns))
            return std::nullopt;
        std::string_view type;
        for (const Attribute& a : attributes_) {
            // Unprefixed attributes belong to no namespace and declarations carry no type, so only
            // prefixed ones can be xsi:type.
            if (a.name.prefix.empty() || a.name.prefix == "xmlns")
                continue;
            std::string_view attributeNs;
            if (a.name.prefix == "xml" || !resolve(a.name.prefix, attributeNs))
                return std::nullopt;
            if (attributeNs == xsiNs && a.name.local == "type")
                type = a.value;
        }
        if (open_.empty() && sawRoot)
            return std::nullopt;
        sawRoot = true;
        open_.push_back({element.qualified, outerBindings});
        const size_t depth = open_.size();

        if (depth == 1) {
            // Any root other than a SOAP 1.1 or 1.2 Envelope fails here.
            if (element.local != "Envelope" || (ns != envelope11 && ns != envelope12))
                return std::nullopt;
            envNs = ns;
            req.version = ns == envelope11 ? TSoapVersion::Soap11 : TSoapVersion::Soap12;
        } else if (depth == 2 && element.local == "Body" && ns == envNs) {
            inBody = true;
        } else if (depth == 3 && inBody && !haveOp) {
            haveOp = true;
            req.operation =
                QString::fromUtf8(element.local.data(), static_cast<qsizetype>(element.local.size()));
            req.operationNs = QString::fromUtf8(ns.data(), static_cast<qsizetype>(ns.size()));
        } else if (depth == 4 && inBody && haveOp) {
            // An argument: text only, up to its own end tag.
            TSoapArg arg;
            arg.name = QString::fromUtf8(element.local.data(), static_cast<qsizetype>(element.local.size()));
            // Matches "int" and any prefixed ":int" such as "xsd:int"; "integer" or "xsd:long"
            // stay text.
            arg.isInt = type == "int" || (type.size() >= 4 && type.substr(type.size() - 4) == ":int");
            // A self-closing argument keeps an empty value. Otherwise text stops at '<' and the
            // next thing must be the argument's own end tag, so a nested element fails.
            if (!empty) {
                value.clear();
                if (!text(&value) || !at("</"))
                    return std::nullopt;
                p_ += 2;
                Name n;
                if (!name(n) || n.qualified != element.qualified)
                    return std::nullopt;
                skipSpace();
                if (p_ == end_ || *p_ != '>')
                    return std::nullopt;
                ++p_;
                arg.value = TextFromUtf8(QByteArrayView(value.data(), static_cast<qsizetype>(value.size())));
            }
            req.args.append(arg);
            // The argument's start and end are both consumed here, so it is popped at once; depth
            // returns to 3 and inBody is unchanged.
            bindings_.resize(open_.back().bindings);
            open_.pop_back();
            continue;
        }
        // A self-closing element opens and closes in one step; a self-closing operation yields no
        // arguments.
        if (empty) {
            bindings_.resize(open_.back().bindings);
            open_.pop_back();
            if (open_.size() == 1)
                inBody = false;
        }
    }
    if (!sawRoot || !haveOp)
        return std::nullopt;
    return req;
}

} // namespace

std::optional<TSoapRequest> ReadPlainSoapRequest(std::string_view xml)
{
    if (!plainBytes(xml))
        return std::nullopt;
    return Parser(xml).run();
}

TSoapRequest ReadSandboxSoapRequest(std::string_view xml)
{
    // Only when the fast pass declines are the bytes copied and given to ReadSoapRequest, whose
    // result is returned as is.
    if (std::optional<TSoapRequest> plain = ReadPlainSoapRequest(xml))
        return *std::move(plain);
    return ReadSoapRequest(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
}
