/*
 * Holds the gateway's connections: the HTTP clients for SOAP, plus the channel and binary message
 * for remote procedure calls, all configured from Global. The owning thread uses the members
 * directly. Any other thread gets its own set in threads_, made on first use, with options copied
 * from the owner's on every call. InitServer applies the settings and runs during construction.
 * withService frames each binary call and sorts its failures. ExecProc, GetProc and GetSql turn
 * failures into a text or a closed data set, while CallProc and CallGetProc let them propagate.
 */
#include "TDM.h"

#include "Global.h"
#include "IDService1.h"
#include "TBinCalls.h"
#include "TBinFraming.h"
#include "TBinMessage.h"
#include "TClientDataSet.h"
#include "TDService1_Proxy.h"
#include "TFramedChannel.h"
#include "TGatewayProcs.h"
#include "THttpClient.h"
#include "THttpRoChannel.h"
#include "TRoError.h"
#include "TSService1.h"
#include "TZuvoWSSoap.h"

// Points at the most recently created TDM.
TDM* DM = nullptr;

// One set per non-owner thread, made in clients() and kept in threads_.
struct TDM::TThreadClients
{
    std::shared_ptr<THttpClient> direct = std::make_shared<THttpClient>();
    std::shared_ptr<THttpClient> shared = std::make_shared<THttpClient>();
    std::unique_ptr<THttpRoChannel> wire;
    TBinMessage message;
};

TDM::TDM()
{
    create();
}

TDM::TDM(TGlobal& global)
{
    Global = &global;
    create();
}

// The clients and channel must exist before InitServer, which configures them.
void TDM::create()
{
    HTTPRIO1 = std::make_shared<THttpClient>();
    direct_ = std::make_shared<THttpClient>();
    binMsg1_ = std::make_unique<TBinMessage>();
    wire_ = std::make_unique<THttpRoChannel>(HTTPChannel1);
    owner_ = std::this_thread::get_id();
    DM = this;
    InitServer();
}

TDM::TClients TDM::clients()
{
    if (std::this_thread::get_id() == owner_)
        return {direct_, HTTPRIO1, wire_.get(), binMsg1_.get()};
    // The lock covers both the lookup and the option copies, because threads_ and the owner's
    // settings are shared.
    std::lock_guard lock(threadsLock_);
    std::unique_ptr<TThreadClients>& mine = threads_[std::this_thread::get_id()];
    if (!mine) {
        mine = std::make_unique<TThreadClients>();
        mine->wire = std::make_unique<THttpRoChannel>(HTTPChannel1);
        // clientId is copied once, when the set is made; variantText and the options are copied
        // again on every call.
        mine->message.clientId = binMsg1_->clientId;
    }
    mine->direct->setOptions(direct_->options());
    mine->shared->setOptions(HTTPRIO1->options());
    mine->message.variantText = binMsg1_->variantText;
    return {mine->direct, mine->shared, mine->wire.get(), &mine->message};
}

TDM::~TDM()
{
    // Only the TDM that DM still points at clears it.
    if (DM == this)
        DM = nullptr;
}

void TDM::InitServer()
{
    const TGlobal& global = *Global;
    const bool panel = global.role == TGlobal::Role::Panel;

    HTTPChannel1.Connected = false;
    // Method "socket" selects URL1; any other method selects URl2.
    HTTPChannel1.TargetUrl = global.method == QLatin1String("socket") ? global.URL1 : global.URl2;
    HTTPChannel1.ProxyUser = global.PROXYUSER;
    HTTPChannel1.ProxyPass = global.PROXYPASS;
    HTTPChannel1.UseProxy = false;
    HTTPChannel1.UserAgent = panel ? QByteArray("QVClient ENGINE3") : QByteArray("QVClient APP3");

    // Timeouts and trusted certificates may have changed with the settings.
    THttpOptions soap = THttpOptions::FromGlobal();
    direct_->setOptions(soap);
    if (global.PROXY == QLatin1String("1")) {
        HTTPChannel1.UseProxy = true;
        soap.useSystemProxy = true;
        soap.proxyUser = global.PROXYUSER;
        soap.proxyPass = global.PROXYPASS;
    }
    HTTPRIO1->setOptions(soap);

    // Only the Panel role binds WS here.
    if (panel)
        WS = BindSService1();
}

// Sets both owner clients to the given timeout, saving the old values, which the destructor
// restores. Other threads pick up the change at their next clients() call.
TDM::TCallTimeout::TCallTimeout(TDM& dm, int seconds)
    : dm_(dm), direct_(dm.direct_->options().timeout), shared_(dm.HTTPRIO1->options().timeout)
{
    for (THttpClient* client : {dm.direct_.get(), dm.HTTPRIO1.get()}) {
        THttpOptions options = client->options();
        options.timeout = seconds;
        client->setOptions(options);
    }
}

TDM::TCallTimeout::~TCallTimeout()
{
    THttpOptions options = dm_.direct_->options();
    options.timeout = direct_;
    dm_.direct_->setOptions(options);
    options = dm_.HTTPRIO1->options();
    options.timeout = shared_;
    dm_.HTTPRIO1->setOptions(options);
}

std::unique_ptr<TSService1> TDM::BindSService1()
{
    const TGlobal& global = *Global;
    const TClients mine = clients();
    // Any PROXY value other than "0" selects the shared client, which has a proxy only when the
    // value is "1".
    return GetSService1(false, global.URl2, global.PROXY == QLatin1String("0") ? mine.direct : mine.shared);
}

std::unique_ptr<TZuvoWSSoap> TDM::BindZuvoWSSoap()
{
    return GetZuvoWSSoap(true, Global->URL0, clients().direct);
}

template <typename Call> void TDM::withService(Call&& call)
{
    // A new framing and channel are made for every call from the current settings, and an unknown
    // BinFraming name fails before anything is sent.
    const std::optional<TBinFraming> framing = TBinFraming::create(Global->BinFraming, Global->BinKey);
    if (!framing)
        throw TRoError(QStringLiteral("unknown BinFraming \"%1\"").arg(Global->BinFraming));
    const TClients mine = clients();
    mine.message->maxMessageSize = Global->HttpMaxResponse;
    TFramedChannel channel(*mine.wire, *framing, Global->HttpMaxResponse);
    const std::unique_ptr<IDService1> service = CoDService1::Create(*mine.message, channel);
    try {
        call(*service);
    } catch (const TRoRemoteError&) {
        throw; // the gateway's own answer
    } catch (const TRoTransportError&) {
        throw;
    } catch (const TRoError& e) {
        // After the wire brought an answer, a failure is reading it: the request reached the gateway.
        if (channel.answered())
            throw TRoAnswerError(e.message());
        throw;
    }
}

QString TDM::ExecProc(const TProcCall& call)
{
    // Any std::exception, including the recast errors, comes back as "Err:" followed by its
    // message instead of being thrown.
    HTTPChannel1.Connected = true;
    QString result;
    try {
        withService([&](IDService1& s) { result = TBinCalls::execProc(s, call, Global->RecNo); });
    } catch (const std::exception& e) {
        result = QStringLiteral("Err:") + QString::fromUtf8(e.what());
    }
    return result;
}

QString TDM::CallProc(const TProcCall& call)
{
    // Called from several threads at once (the engine's calls in flight): touches nothing shared.
    QString result;
    withService([&](IDService1& s) {
        QString sErr;
        s.ExecProc(call.procName, call.param, call.iType, Global->RecNo, sErr, result);
        // Any sErr other than "OK" replaces the result.
        if (sErr != QLatin1String("OK"))
            result = sErr;
    });
    return result;
}

void TDM::GetProc(const TProcCall& call, TClientDataSet& dataSet)
{
    // The data set is closed first, so a failed call leaves it closed.
    dataSet.close();
    HTTPChannel1.Connected = true;
    try {
        withService([&](IDService1& s) { TBinCalls::getProc(s, call, Global->RecNo, dataSet); });
    } catch (const std::exception&) {
        dataSet.close();
    }
}

void TDM::CallGetProc(const TProcCall& call, TClientDataSet& dataSet)
{
    dataSet.close();
    HTTPChannel1.Connected = true;
    // On a non-"OK" sErr the data set stays closed, and exceptions reach the caller.
    withService([&](IDService1& s) {
        QString sErr;
        TRoVariant ret;
        s.GetProc(call.procName, call.param, call.iType, Global->RecNo, sErr, ret);
        if (sErr == QLatin1String("OK"))
            dataSet.loadFromPacket(ret.toBytes());
    });
}

void TDM::GetSql(const QString& sql, TClientDataSet& dataSet)
{
    HTTPChannel1.Connected = true;
    // As in GetProc, a failure leaves the data set closed instead of throwing.
    dataSet.close();
    try {
        withService([&](IDService1& s) { TBinCalls::getSql(s, sql, Global->RecNo, dataSet); });
    } catch (const std::exception&) {
        dataSet.close();
    }
}
