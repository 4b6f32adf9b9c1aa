/*
 * Exercises TBinCalls through the whole binary stack in one process. The client side is a
 * generated proxy and framing; a loopback channel carries the bytes; the gateway side is framing,
 * message codec and dispatcher, ending in a RecordingGateway. The fixture's serve function acts as
 * the wire, and its two flags make it fail like a transport or return unframed HTML. The gateway
 * records the last call and answers OK, a refusal text or an exception. Each test sets these
 * fields, calls through a fresh proxy, and checks both what TBinCalls returned and what the
 * gateway received.
 */
#include "BinaryTestSupport.h"
#include "Global.h"
#include "IDService1.h"
#include "TBinCalls.h"
#include "TBinFraming.h"
#include "TBinMessage.h"
#include "TClientDataSet.h"
#include "TDService1Dispatcher.h"
#include "TDService1_Proxy.h"
#include "TDataPacketWriter.h"
#include "TFramedChannel.h"
#include "TGatewayProcs.h"
#include "TRoError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The gateway's side of DService1: records what arrives and answers as configured.
class RecordingGateway : public IDService1
{
public:
    // Ok answers "OK" in sErr, Refuse answers a refusal text, and Raise throws from inside the
    // gateway method.
    enum class Answer
    {
        Ok,
        Refuse,
        Raise
    };

    // status() runs after record, so under Raise the call is still recorded but Ret is left unset.
    void GetSql(const QString& Sql, std::int32_t Port, QString& sErr, TRoVariant& Ret) override
    {
        record(QStringLiteral("GetSql"), Sql, TRoVariant(), 0, Port);
        sErr = status();
        Ret = TRoVariant::makeBytes(packet);
    }
    // ExecSql and GetValue record nothing, so op and name keep the previous call's values.
    void ExecSql(const QString&, std::int32_t, QString& sErr, std::int32_t& Ret) override
    {
        sErr = status();
        Ret = 0;
    }
    void ExecProc(const QString& ProcName, const TRoVariant& Param, std::int64_t iType, std::int32_t Port,
                  QString& sErr, QString& Ret) override
    {
        record(QStringLiteral("ExecProc"), ProcName, Param, iType, Port);
        sErr = status();
        Ret = execRet;
    }
    void GetProc(const QString& ProcName, const TRoVariant& Param, std::int64_t iType, std::int32_t Port,
                 QString& sErr, TRoVariant& Ret) override
    {
        record(QStringLiteral("GetProc"), ProcName, Param, iType, Port);
        sErr = status();
        Ret = TRoVariant::makeBytes(packet);
    }
    void GetValue(const QString&, std::int32_t, QString& sErr, TRoVariant&) override { sErr = status(); }

    // Set by a test before a call to choose the answer.
    Answer answer = Answer::Ok;
    QString execRet;
    QByteArray packet;

    // The last recorded call. iType and port start at -1, so a call that was never recorded is
    // visible.
    QString op;
    QString name;
    TRoVariant param;
    std::int64_t iType = -1;
    std::int32_t port = -1;

private:
    void record(const QString& o, const QString& n, const TRoVariant& p, std::int64_t t, std::int32_t pt)
    {
        op = o;
        name = n;
        param = p;
        iType = t;
        port = pt;
    }
    // Under Raise it throws, and the exception reaches the client as a remote error;
    // ExecProcErrorConvention sees it as "Err:" plus this message.
    QString status() const
    {
        if (answer == Answer::Raise)
            throw std::runtime_error("数据库连接中断");
        return answer == Answer::Ok ? QStringLiteral("OK") : QStringLiteral("密码错误");
    }
};

// Proxy, framing and codec on the client; framing, codec and dispatcher on the gateway; in one process.
class BinCallsTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, which matches the uses here: dispatcher needs
    // gateway and serverMessage, and channel needs wire and framing. Reordering the field
    // declarations would hand them unbuilt objects.
    BinCallsTest()
        : framing(*TBinFraming::create(QStringLiteral("dec3"), QLatin1String(TGlobal::DefaultBinKey))),
          dispatcher(gateway, serverMessage),
          wire([this](const QByteArray& request) { return serve(request); }), channel(wire, framing)
    {
        // Only the gateway's message compresses, so the client must read compressed answers
        // without having asked for them.
        serverMessage.compress = true; // the gateway may compress large answers
    }

    QByteArray serve(const QByteArray& request)
    {
        // Throws as a failed connection would, before anything reaches the gateway.
        if (wireFailure)
            throw TRoError(QStringLiteral("Couldn't connect to server"));
        if (garbage)
            return QByteArray("<html>502 Bad Gateway</html>");
        // The request is unframed with a limit of 1 << 20 = 1048576 bytes, dispatched, and the
        // reply framed with the same framing object the client uses.
        return framing.encode(dispatcher.dispatch(framing.decode(request, 1 << 20)));
    }

    // A new proxy for each call, all sharing clientMessage and channel.
    std::unique_ptr<IDService1> proxy() { return CoDService1::Create(clientMessage, channel); }

    // Builds a packet with Phone (string, width 20) and ID (int32). Row i holds "1380013800"
    // followed by i and has ID i + 1, so row 0 is 13800138000 with ID 1 and row 399 is
    // 1380013800399 with ID 400.
    static QByteArray rowsPacket(int rows)
    {
        TDataPacketWriter w;
        w.addField(QStringLiteral("Phone"), TDataPacketWriter::Kind::String, 20);
        w.addField(QStringLiteral("ID"), TDataPacketWriter::Kind::Int32);
        for (int i = 0; i < rows; ++i)
            w.addRow({QStringLiteral("1380013800%1").arg(i), i + 1});
        return w.toBytes();
    }

    RecordingGateway gateway;
    TBinMessage serverMessage;
    TBinMessage clientMessage;
    TBinFraming framing;
    TDService1Dispatcher dispatcher;
    TLoopbackChannel wire;
    TFramedChannel channel;
    bool wireFailure = false;
    bool garbage = false;
};

// Pins execProc's result shape: the gateway's Ret on success, including an empty one, and the sErr
// text verbatim on refusal, with no prefix. A remote exception or a transport failure gives "Err:"
// plus the message.
TEST_F(BinCallsTest, ExecProcErrorConvention)
{
    const TProcCall call = TGatewayProcs::UnReg(QStringLiteral("C"), QStringLiteral("P"));
    gateway.execRet = QStringLiteral("42");
    EXPECT_EQ(TBinCalls::execProc(*proxy(), call, 1), QStringLiteral("42"));
    gateway.execRet.clear();
    EXPECT_EQ(TBinCalls::execProc(*proxy(), call, 1), QString());
    gateway.answer = RecordingGateway::Answer::Refuse;
    EXPECT_EQ(TBinCalls::execProc(*proxy(), call, 1), QStringLiteral("密码错误"));
    gateway.answer = RecordingGateway::Answer::Raise;
    EXPECT_EQ(TBinCalls::execProc(*proxy(), call, 1), QStringLiteral("Err:数据库连接中断"));
    wireFailure = true;
    EXPECT_EQ(TBinCalls::execProc(*proxy(), call, 1), QStringLiteral("Err:Couldn't connect to server"));
    wireFailure = false;
    // An HTML page in place of a framed answer still yields an "Err:" text rather than an
    // exception; only the prefix is checked, not the wording.
    garbage = true;
    const QString undecipherable = TBinCalls::execProc(*proxy(), call, 1);
    EXPECT_TRUE(undecipherable.startsWith(QLatin1String("Err:"))) << undecipherable.toStdString();
}

TEST_F(BinCallsTest, GetProcOpensTheDataSetOnlyOnSuccess)
{
    const TProcCall call = TGatewayProcs::GetSms(QStringLiteral("C"), QStringLiteral("P"));
    TClientDataSet ds;
    gateway.packet = rowsPacket(400); // big enough for the gateway's own compression
    TBinCalls::getProc(*proxy(), call, 1, ds);
    ASSERT_TRUE(ds.active());
    EXPECT_EQ(ds.recordCount(), 400);
    // Lookup ignores case, so "phone" finds the Phone field.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("phone")), QVariant(QStringLiteral("13800138000")));

    gateway.packet = rowsPacket(0);
    TBinCalls::getProc(*proxy(), call, 1, ds);
    EXPECT_TRUE(ds.active()); // an empty row set is an answer, not a failure
    EXPECT_TRUE(ds.isEmpty());

    // The five failures are a refusal, a remote exception, a packet cut to its first 40 bytes, no
    // packet at all, and a transport error.
    const struct
    {
        const char* what;
        RecordingGateway::Answer answer;
        QByteArray packet;
        bool wireFailure;
    } failures[] = {
        {"refused", RecordingGateway::Answer::Refuse, rowsPacket(1), false},
        {"remote exception", RecordingGateway::Answer::Raise, rowsPacket(1), false},
        {"corrupt packet", RecordingGateway::Answer::Ok, rowsPacket(3).left(40), false},
        {"no packet", RecordingGateway::Answer::Ok, QByteArray(), false},
        {"transport", RecordingGateway::Answer::Ok, rowsPacket(1), true},
    };
    // Each case first opens ds with a good 2-row answer. The failure must then close a data set
    // that is already active, not merely leave a closed one closed.
    for (const auto& f : failures) {
        gateway.packet = rowsPacket(2);
        gateway.answer = RecordingGateway::Answer::Ok;
        wireFailure = false;
        TBinCalls::getProc(*proxy(), call, 1, ds);
        ASSERT_TRUE(ds.active()) << f.what;
        gateway.answer = f.answer;
        gateway.packet = f.packet;
        wireFailure = f.wireFailure;
        TBinCalls::getProc(*proxy(), call, 1, ds);
        EXPECT_FALSE(ds.active()) << f.what;
    }
}

// The query text and port must reach the gateway unchanged, and a refusal must close the data set.
TEST_F(BinCallsTest, GetSqlCarriesTheQueryAndPort)
{
    TClientDataSet ds;
    gateway.packet = rowsPacket(1);
    const QString sql = TGatewayProcs::AccountQuery(QStringLiteral("C"), QStringLiteral("P"));
    TBinCalls::getSql(*proxy(), sql, 9, ds);
    EXPECT_TRUE(ds.active());
    EXPECT_EQ(gateway.op, QStringLiteral("GetSql"));
    EXPECT_EQ(gateway.name, sql);
    EXPECT_EQ(gateway.port, 9);
    gateway.answer = RecordingGateway::Answer::Refuse;
    TBinCalls::getSql(*proxy(), sql, 9, ds);
    EXPECT_FALSE(ds.active());
}

// Every TGatewayProcs call, sent with port 5, must arrive with the same procedure name, parameter
// and iType. The rows flag picks getProc for the calls that return rows and execProc for the rest.
TEST_F(BinCallsTest, EveryProcedureArrivesIntactAtTheGateway)
{
    const QDateTime when(QDate(2025, 5, 6), QTime(7, 8, 9));
    const QString c = QStringLiteral("企业01");
    // The corp is non-ASCII text and the password holds a quote, so any quoting or encoding slip
    // shows up in the parameter comparison.
    const QString p = QStringLiteral("密'码");
    const QStringList phones = {QStringLiteral("13800138000"), QStringLiteral("13900139000")};
    // The 70000-byte MMS content exceeds 65535, and 1 << 40 exceeds the 32-bit range. Sizes and
    // values too large for 16- or 32-bit fields must still arrive intact.
    const struct
    {
        TProcCall call;
        bool rows;
    } calls[] = {
        {TGatewayProcs::LoginEngine(c, p), true},
        {TGatewayProcs::GetSms(c, p), true},
        {TGatewayProcs::GetMms(c, p), true},
        {TGatewayProcs::SmsSend(c, p, QStringLiteral("内容"), QVariant(), QStringLiteral("01"), phones),
         false},
        {TGatewayProcs::SmsSend(c, p, QStringLiteral("later"), QVariant(when), QString(), phones.mid(1)),
         false},
        {TGatewayProcs::MmsSend(c, p, QStringLiteral("t"), QByteArray(70000, '\x5A'), QVariant(when),
                                QString(), phones),
         false},
        {TGatewayProcs::MmsSend(c, p, QStringLiteral("t"), QByteArray("x"), QVariant(), QString(), phones,
                                TGatewayProcs::LengthType::Int64),
         false},
        {TGatewayProcs::GetSmsUd(c, QVariant(12)), false},
        {TGatewayProcs::GetMmsUd(c, QVariant(qlonglong(1) << 40)), false},
        {TGatewayProcs::Reg(c, p, QStringLiteral("公司"), QStringLiteral("联系人"), QStringLiteral("010"),
                            QStringLiteral("138"), QStringLiteral("e@x"), QStringLiteral("备注")),
         false},
        {TGatewayProcs::UnReg(c, p), false},
        {TGatewayProcs::Card(c, p, QStringLiteral("N"), QStringLiteral("P"), 0), false},
        {TGatewayProcs::UpdPwd(c, p, QStringLiteral("新")), false},
    };
    // With these answers every ExecProc call returns "1" and every GetProc call opens ds.
    gateway.packet = rowsPacket(1);
    gateway.execRet = QStringLiteral("1");
    for (const auto& k : calls) {
        TClientDataSet ds;
        if (k.rows) {
            TBinCalls::getProc(*proxy(), k.call, 5, ds);
            EXPECT_TRUE(ds.active()) << k.call.procName.toStdString();
            EXPECT_EQ(gateway.op, QStringLiteral("GetProc"));
        } else {
            EXPECT_EQ(TBinCalls::execProc(*proxy(), k.call, 5), QStringLiteral("1"));
            EXPECT_EQ(gateway.op, QStringLiteral("ExecProc"));
        }
        EXPECT_EQ(gateway.name, k.call.procName);
        EXPECT_EQ(gateway.param, k.call.param) << k.call.procName.toStdString();
        EXPECT_EQ(gateway.iType, k.call.iType);
        EXPECT_EQ(gateway.port, 5);
    }
}

// Talks to the dispatcher directly through clientMessage, skipping framing and channel. It returns
// the class name of the remote exception, or an empty string when the answer carries none.
TEST_F(BinCallsTest, DispatcherAnswersUnknownCallsWithExceptions)
{
    const auto answer = [&](const QString& iface, const QString& op) {
        TRoWriter w = clientMessage.start(iface, op);
        // The body is a wide string then an int32, the shape of GetSql's (Sql, Port). GetSql
        // decodes it, while ExecProc runs out of bytes.
        w.writeWideString(QStringLiteral("x"));
        w.writeInt32(1);
        try {
            clientMessage.read(dispatcher.dispatch(clientMessage.finish(w)));
        } catch (const TRoRemoteError& e) {
            return e.className();
        }
        return QString();
    };
    // An unknown interface and an unknown method each get an exception class of their own.
    EXPECT_EQ(answer(QStringLiteral("Other"), QStringLiteral("GetSql")),
              QLatin1String(TDService1Dispatcher::UnknownInterfaceClass));
    EXPECT_EQ(answer(QStringLiteral("DService1"), QStringLiteral("Drop")),
              QLatin1String(TDService1Dispatcher::UnknownMethodClass));
    // ExecProc's parameters are missing: the request is truncated.
    EXPECT_EQ(answer(QStringLiteral("DService1"), QStringLiteral("ExecProc")),
              QLatin1String(TDService1Dispatcher::ServerErrorClass));
    EXPECT_EQ(answer(QStringLiteral("DService1"), QStringLiteral("GetSql")), QString());
}

} // namespace
