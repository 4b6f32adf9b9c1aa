// The sandbox publishes its descriptions as an ASP.NET service does: compared with captured ones.
#include "QtPrinters.h"
#include "TServiceDescription.h"
#include "TWsdlWriter.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// EXPECT, not ASSERT: a missing file reports its name, and the empty bytes returned then fail the
// comparison.
QByteArray example(const char* name)
{
    QFile f(QStringLiteral(ZUVO_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

} // namespace

TEST(WsdlWriter, ZuvoWSEqualsTheCapturedDescription)
{
    // Byte for byte, for this namespace and location.
    EXPECT_EQ(TWsdlWriter::ZuvoWS(QStringLiteral("http://tempuri.org/"),
                                  QStringLiteral("http://127.0.0.1:18080/WSS/ZuvoWS.asmx")),
              example("ZuvoWS.wsdl"));
}

TEST(WsdlWriter, SService1EqualsTheCapturedDescriptionPlusTheClientsPort)
{
    const QByteArray ours = TWsdlWriter::SService1(
        QStringLiteral("http://tempuri.org/"), QStringLiteral("http://127.0.0.1:18080/soap/SService1.asmx"));
    const QByteArray captured = example("SService1.wsdl");
    // Everything up to the service element is the same; the service adds the port name the binder asks for.
    const qsizetype service = captured.indexOf("  <wsdl:service");
    ASSERT_GT(service, 0);
    EXPECT_EQ(ours.left(service), captured.left(service));
    // Our description, parsed back, resolves the added port to our location as SOAP 1.1.
    const TServicePort port =
        TServiceDescription::Parse(ours, QStringLiteral("SService1"), QStringLiteral("SService1Port"));
    EXPECT_EQ(port.endpoint, QStringLiteral("http://127.0.0.1:18080/soap/SService1.asmx"));
    EXPECT_FALSE(port.soap12);
}

TEST(WsdlWriter, NamespaceAndLocationAreEscaped)
{
    // Both values contain "&", which XML must escape. Parsing the output back must give them
    // unchanged.
    const QByteArray wsdl =
        TWsdlWriter::ZuvoWS(QStringLiteral("urn:a&b"), QStringLiteral("http://h/x?a=1&b=2"));
    const TServicePort port =
        TServiceDescription::Parse(wsdl, QStringLiteral("ZuvoWS"), QStringLiteral("ZuvoWSSoap12"));
    EXPECT_EQ(port.targetNamespace, QStringLiteral("urn:a&b"));
    EXPECT_EQ(port.endpoint, QStringLiteral("http://h/x?a=1&b=2"));
}
