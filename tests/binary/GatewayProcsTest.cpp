/*
 * Checks TGatewayProcs, which builds the stored-procedure calls sent to the gateway and a few
 * helpers around them. Each ProcCase pairs a built TProcCall with the procedure name, iType and
 * exact parameter list expected, so the order and variant type of every item are checked. The
 * remaining tests cover scheduled times, the account query text and the test applied to a send's
 * return text.
 */
#include "BinaryTestSupport.h"
#include "TGatewayProcs.h"
#include "TextUtils.h"

#include <gtest/gtest.h>

namespace {

using V = TRoVariant;

// Wraps a UTF-8 literal as default-typed text, so cases can hold Chinese text directly.
V text(const char* s)
{
    return V::makeText(QString::fromUtf8(s));
}

const QString Corp = QStringLiteral("C001");
// The quote passes unchanged into procedure parameters, unlike in AccountQuery where it is
// doubled.
const QString Pwd = QStringLiteral("pw'1");

// One built call and what it must contain; items is compared element by element with the call's
// array.
struct ProcCase
{
    const char* what;
    TProcCall call;
    const char* procName;
    std::int64_t iType;
    QList<V> items;
};

TEST(GatewayProcs, ParameterArraysOfEveryProcedure)
{
    const QDateTime when(QDate(2025, 5, 6), QTime(7, 8, 9));
    // Built with an explicit length so the bytes after the embedded NUL are kept; its size, 9, is
    // what the length parameter must carry.
    const QByteArray mms("MMS\0bytes", 9);
    const V null = V::makeNull();
    // Three byte values that sit between the sender extension and the phone list in each send
    // call.
    const QList<V> constants = {V::makeByte(0), V::makeByte(10), V::makeByte(0)};
    // An invalid QVariant schedule becomes Null, an empty sender extension becomes empty text,
    // several phones are joined with commas, the MMS length is Int32 unless LengthType::Int64 is
    // passed, and an acknowledged id beyond the 32-bit range goes as Int64.
    const ProcCase cases[] = {
        {"login", TGatewayProcs::LoginEngine(Corp, Pwd), "PP_LoginEngine", 1, {text("C001"), text("pw'1")}},
        {"sms now, one phone",
         TGatewayProcs::SmsSend(Corp, Pwd, QStringLiteral("你好"), QVariant(), QStringLiteral("01"),
                                {QStringLiteral("13800138000")}),
         "PP_SMSSend", 0,
         QList<V>{text("C001"), text("pw'1"), null, text("你好"), null, text("01")} + constants +
             QList<V>{text("13800138000")}},
        {"sms later, two phones",
         TGatewayProcs::SmsSend(Corp, Pwd, QStringLiteral("x"), QVariant(when), QString(),
                                {QStringLiteral("a"), QStringLiteral("b")}),
         "PP_SMSSend", 0,
         QList<V>{text("C001"), text("pw'1"), null, text("x"), V::makeDateTime(when), text("")} + constants +
             QList<V>{text("a,b")}},
        {"mms from the engine",
         TGatewayProcs::MmsSend(Corp, Pwd, QStringLiteral("标题"), mms, QVariant(), QStringLiteral("9"),
                                {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}),
         "PP_MMSSend", 0,
         QList<V>{text("C001"), text("pw'1"), null, text("标题"), V::makeText(Sha1Hex(mms, mms.size())),
                  V::makeInt32(9), V::makeBytes(mms), null, text("9")} +
             constants + QList<V>{text("1,2,3")}},
        {"mms test send",
         TGatewayProcs::MmsSend(Corp, Pwd, QStringLiteral("t"), mms, QVariant(when), QString(),
                                {QStringLiteral("1")}, TGatewayProcs::LengthType::Int64),
         "PP_MMSSend", 0,
         QList<V>{text("C001"), text("pw'1"), null, text("t"), V::makeText(Sha1Hex(mms, mms.size())),
                  V::makeInt64(9), V::makeBytes(mms), V::makeDateTime(when), text("")} +
             constants + QList<V>{text("1")}},
        {"get sms", TGatewayProcs::GetSms(Corp, Pwd), "PP_GetSMS", 0, {text("C001"), text("pw'1"), null}},
        {"get mms", TGatewayProcs::GetMms(Corp, Pwd), "PP_GetMMS", 0, {text("C001"), text("pw'1"), null}},
        {"ack sms",
         TGatewayProcs::GetSmsUd(Corp, QVariant(77)),
         "PP_GetSMS_UD",
         0,
         {text("C001"), V::makeInt32(77)}},
        {"ack mms 64-bit id",
         TGatewayProcs::GetMmsUd(Corp, QVariant(qlonglong(5000000000LL))),
         "PP_GetMMS_UD",
         0,
         {text("C001"), V::makeInt64(5000000000LL)}},
        {"register",
         TGatewayProcs::Reg(QStringLiteral("N1"), QStringLiteral("p"), QStringLiteral("公司"),
                            QStringLiteral("张"), QStringLiteral("010"), QStringLiteral("138"),
                            QStringLiteral("a@b"), QStringLiteral("r")),
         "PP_Reg",
         0,
         {text("N1"), text("p"), null, text("公司"), text("张"), text("010"), text("138"), text("a@b"),
          text("r")}},
        {"unregister", TGatewayProcs::UnReg(Corp, Pwd), "PP_UnReg", 0, {text("C001"), text("pw'1"), null}},
        {"mms card",
         TGatewayProcs::Card(Corp, Pwd, QStringLiteral("K1"), QStringLiteral("KP"), 1),
         "PP_CARD",
         0,
         {text("C001"), text("pw'1"), null, text("K1"), text("KP"), V::makeByte(1)}},
        {"password",
         TGatewayProcs::UpdPwd(Corp, QStringLiteral("old"), QStringLiteral("new")),
         "PP_UpdPwd",
         0,
         {text("C001"), text("old"), text("new")}},
    };
    for (const ProcCase& c : cases) {
        EXPECT_EQ(c.call.procName, QLatin1String(c.procName)) << c.what;
        EXPECT_EQ(c.call.iType, c.iType) << c.what;
        // Each case's parameters must be a variant array whose first index is 0.
        EXPECT_EQ(c.call.param.code(), V::VariantArray) << c.what;
        EXPECT_EQ(c.call.param.lowBound(), 0) << c.what;
        EXPECT_EQ(c.call.param.items(), c.items) << c.what;
    }
}

// Invalid and typed-null inputs give Null and a date-time passes through; a string in the form
// 2025-01-01 09:30:00 becomes a date-time, while any other string stays text.
TEST(GatewayProcs, ScheduledTimeIsNullOrADateTime)
{
    EXPECT_TRUE(TGatewayProcs::ScheduledTime(QVariant()).isNull());
    EXPECT_TRUE(TGatewayProcs::ScheduledTime(QVariant(QMetaType(QMetaType::QDateTime))).isNull());
    EXPECT_EQ(TGatewayProcs::ScheduledTime(QVariant(QStringLiteral("soon"))),
              V::makeText(QStringLiteral("soon")));
    const QDateTime when(QDate(2025, 1, 1), QTime(9, 30));
    EXPECT_EQ(TGatewayProcs::ScheduledTime(QVariant(when)), V::makeDateTime(when));
    EXPECT_EQ(TGatewayProcs::ScheduledTime(QVariant(QStringLiteral("2025-01-01 09:30:00"))),
              V::makeDateTime(when));
}

// Quotes in the password are doubled inside the SQL literal, so a'b'' becomes a''b''''; the corp
// id loses its quote and has its angle brackets replaced by 《 and 》, so O'<x> becomes O《x》.
TEST(GatewayProcs, AccountQueryText)
{
    EXPECT_EQ(
        TGatewayProcs::AccountQuery(QStringLiteral("C001"), QStringLiteral("pw")),
        QStringLiteral("SELECT TOP 1 * FROM Account WHERE CorpID = 'C001' AND PwdX=Hashbytes('md5','pw')"));
    EXPECT_EQ(
        TGatewayProcs::AccountQuery(QStringLiteral("O'<x>"), QStringLiteral("a'b''")),
        QStringLiteral(
            "SELECT TOP 1 * FROM Account WHERE CorpID = 'O《x》' AND PwdX=Hashbytes('md5','a''b''''')"));
}

// A leading space and a minus sign are accepted, while a trailing space, words or empty text are
// not.
TEST(GatewayProcs, SendResultAcceptance)
{
    const struct
    {
        const char* ret;
        bool accepted;
    } cases[] = {{"42", true}, {" 42", true}, {"42 ", false}, {"OK", false}, {"", false}, {"-1", true}};
    for (const auto& c : cases)
        EXPECT_EQ(TGatewayProcs::IsAccepted(QLatin1String(c.ret)), c.accepted) << c.ret;
}

} // namespace
