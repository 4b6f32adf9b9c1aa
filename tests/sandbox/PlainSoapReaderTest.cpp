// The sandbox's fast reader of SOAP requests against the general one: whatever it takes it must read
// exactly as ReadSoapRequest does, what the clients write it must take, and what is malformed it must
// leave to the general reader (which words the fault).
#include "QtPrinters.h"
#include "SoapXml.h"
#include "TGatewayError.h"
#include "TPlainSoapReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const QString ns = QStringLiteral("http://tempuri.org/");

// Turns a builder's QByteArray into the std::string that ReadPlainSoapRequest and
// ReadSandboxSoapRequest take; ReadSoapRequest takes the QByteArray form instead.
std::string str(const QByteArray& b)
{
    return b.toStdString();
}

// Compares every field the test relies on. The size check is an ASSERT, so a count mismatch ends
// the comparison before args[i] would be read past the shorter list.
void expectSame(const TSoapRequest& fast, const TSoapRequest& general)
{
    EXPECT_EQ(fast.version, general.version);
    EXPECT_EQ(fast.operation, general.operation);
    EXPECT_EQ(fast.operationNs, general.operationNs);
    ASSERT_EQ(fast.args.size(), general.args.size());
    for (qsizetype i = 0; i < fast.args.size(); ++i) {
        EXPECT_EQ(fast.args[i].name, general.args[i].name) << i;
        EXPECT_EQ(fast.args[i].value, general.args[i].value) << i;
        EXPECT_EQ(fast.args[i].isInt, general.args[i].isInt) << i;
    }
}

} // namespace

TEST(PlainSoapReader, ReadsWhatTheClientsWriteAsTheGeneralReaderDoes)
{
    // The values cover XML-special characters, CJK text, CR LF and tab, a character outside the
    // BMP, a "]]" that is not followed by ">", and an empty QString. RecNO alone has a third
    // initializer.
    const QList<TSoapArg> args{
        {QStringLiteral("CorpID"), QStringLiteral("C1")},
        {QStringLiteral("Pwd"), QStringLiteral("p&w<d>\"'")},
        {QStringLiteral("Mobile"), QStringLiteral("13900000001,13900000002")},
        {QStringLiteral("Content"), QStringLiteral("短信 line1\r\nline2\ttab 😀 ]] >")},
        {QStringLiteral("Cell"), QString()},
        // U+FEFF opening a value is the value's own character, not a byte-order mark.
        {QStringLiteral("Title"), QStringLiteral("\uFEFF\uFEFF标题")},
        {QStringLiteral("RecNO"), QStringLiteral("7"), 1},
    };
    // The first three come from the clients' builders in two document-literal forms and one
    // RPC-encoded form. The last two are written by hand. The handwritten one has a second element
    // after Op in the body, and the reader must agree with the general reader about it. The last
    // document is a SOAP 1.2 envelope whose operation has no arguments.
    const std::string documents[] = {
        str(BuildDocLiteralRequest(ns, QStringLiteral("BatchSend2"), args)),
        str(BuildDocLiteral11Request(ns, QStringLiteral("BatchSend2"), args)),
        str(BuildRpcEncodedRequest(ns, QStringLiteral("SendSms"), args)),
        // Written by hand: no declaration, a header, a self-closing argument, references of every kind,
        // single quotes, redeclared prefixes, attributes and text the reader passes over.
        "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/' xmlns:i='http://www.w3.org/2001/"
        "XMLSchema-instance'>\n <s:Header><h:Auth xmlns:h='urn:h'><h:User>u</h:User></h:Auth></s:Header>\n"
        " <s:Body id = \"b\"><Op xmlns=\"urn:x\"><A i:type=\"int\">&#65;&#x42;&#x1F600;&lt;&amp;&gt;&quot;"
        "&apos;&#xD;</A>\n<B/><q:C xmlns:q='urn:q' i:type='q:int'>x</q:C><D xmlns=''>y</D></Op>"
        "<Second xmlns='urn:y'><E>z</E></Second></s:Body>\n</s:Envelope>\n",
        "<?xml version='1.0' encoding='UTF-8' ?><soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/"
        "soap-envelope\"><soap12:Body><Op/></soap12:Body></soap12:Envelope>",
    };
    for (const std::string& doc : documents) {
        SCOPED_TRACE(doc);
        const auto fast = ReadPlainSoapRequest(doc);
        // An ASSERT inside the loop leaves the whole test, so once one document is refused the
        // documents after it go unchecked.
        ASSERT_TRUE(fast.has_value());
        expectSame(*fast, ReadSoapRequest(QByteArray::fromStdString(doc)));
        // ReadSandboxSoapRequest must give the same result as the fast reader whenever the fast
        // reader accepts a document.
        expectSame(ReadSandboxSoapRequest(doc), *fast);
    }
}

TEST(PlainSoapReader, LeavesEverythingElseToTheGeneralReader)
{
    // Each case is built as a prefix, a fragment and this suffix, so each one differs from a
    // well-formed SOAP 1.1 request by a single feature.
    const std::string env =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
    const std::string end = "</soap:Body></soap:Envelope>";
    const struct
    {
        const char* what;
        std::string doc;
        // Only "not UTF-8" uses -1, so for it the test checks nothing but the fast reader's
        // refusal.
        int general; // 1: the general reader refuses it too, 0: it reads it, -1: not checked here
    } cases[] = {
        {"empty", "", 1},
        {"not an envelope", "<Envelope><Body><Op/></Body></Envelope>", 1},
        {"no operation", env + end, 1},
        {"truncated", env + "<Op><A>1</A>", 1},
        {"mismatched end tag", env + "<Op><A>1</B></Op>" + end, 1},
        {"undeclared prefix", env + "<p:Op/>" + end, 1},
        {"duplicate attribute", env + "<Op a='1' a='2'/>" + end, 1},
        {"argument with an element", env + "<Op><A><B/></A></Op>" + end, 1},
        {"text after the root", env + "<Op/>" + end + "x", 1},
        {"second root", env + "<Op/>" + end + "<x/>", 1},
        {"text before the root", "x" + env + "<Op/>" + end, 1},
        {"unknown entity", env + "<Op><A>&nbsp;</A></Op>" + end, 1},
        {"reference to no character", env + "<Op><A>&#1;</A></Op>" + end, 1},
        {"bare ampersand", env + "<Op><A>a & b</A></Op>" + end, 1},
        {"end of CDATA in text", env + "<Op><A>]]></A></Op>" + end, 1},
        {"control character", env + "<Op><A>\x01</A></Op>" + end, 1},
        {"not UTF-8", env + "<Op><A>\xff</A></Op>" + end, -1},
        {"DTD", "<!DOCTYPE x [<!ENTITY e 'v'>]>" + env + "<Op/>" + end, 1},
        {"comment", env + "<!-- c --><Op/>" + end, 0},
        {"CDATA", env + "<Op><A><![CDATA[<x>]]></A></Op>" + end, 0},
        {"processing instruction", env + "<?pi x?><Op/>" + end, 0},
        {"carriage return", env + "<Op><A>a\r\nb</A></Op>" + end, 0},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + env + "<Op/>" + end, 0},
        {"standalone declaration", "<?xml version=\"1.0\" standalone=\"yes\"?>" + env + "<Op/>" + end, 0},
        {"reference in an attribute", env + "<Op xmlns='urn:a&amp;b'/>" + end, 0},
        {"non-ASCII name", env + "<Öp/>" + end, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case, whether well-formed or not, must be declined by the fast reader.
        EXPECT_FALSE(ReadPlainSoapRequest(c.doc).has_value());
        if (c.general == 1) {
            // For malformed input, both the general reader and the sandbox entry point must throw
            // TGatewayError. This shows that the sandbox defers to the general reader rather than
            // producing its own result or fault.
            EXPECT_THROW(ReadSoapRequest(QByteArray::fromStdString(c.doc)), TGatewayError);
            EXPECT_THROW(ReadSandboxSoapRequest(c.doc), TGatewayError);
        } else if (c.general == 0) {
            // These inputs are well-formed, for example comments, CDATA, another declared encoding
            // or a non-ASCII name. The fast reader declines them, so the sandbox must still read
            // them through the general reader without throwing.
            EXPECT_NO_THROW(ReadSandboxSoapRequest(c.doc));
        }
    }
}
