/*
 * Builds the two SOAP operation tables. Each entry names an operation, lists its parameters in
 * wire order with an int flag for each, and says whether its result is an int. The op helper turns
 * literal name lists into entries. Each table is a function-local static that is built once on
 * first use, so the references handed out stay valid for the rest of the program.
 * FindSoapOperation looks an entry up by name.
 */
#include "SoapOperations.h"

namespace {

// A parameter is marked int only when its name is byte-for-byte equal to one listed in intParams,
// so case matters. Names in intParams that are not parameters have no effect.
TSoapOperationDef op(const char* name, std::initializer_list<const char*> params, bool intResult,
                     std::initializer_list<const char*> intParams = {})
{
    TSoapOperationDef d;
    d.name = QString::fromLatin1(name);
    d.intResult = intResult;
    for (const char* p : params) {
        TSoapParamDef def{QString::fromLatin1(p), false};
        for (const char* i : intParams)
            if (qstrcmp(i, p) == 0)
                def.isInt = true;
        d.params.append(def);
    }
    return d;
}

// Named values for the intResult argument, so each table row reads as its result type.
constexpr bool Int = true;
constexpr bool Text = false;

} // namespace

const QList<TSoapOperationDef>& ZuvoWSOperations()
{
    // The lambda runs once, at the first call; later calls return the same list.
    static const QList<TSoapOperationDef> table = [] {
        // op copies every name into a QString, so these local lists only need to live until the
        // lambda returns. One list serves every operation that shares the same wire parameters.
        const std::initializer_list<const char*> send = {"CorpID",  "Pwd",  "Mobile",
                                                         "Content", "Cell", "SendTime"};
        const std::initializer_list<const char*> sendMms = {"CorpID", "Pwd",     "Mobile",  "Base64Content",
                                                            "Title",  "ExtCode", "SendTime"};
        const std::initializer_list<const char*> batchMms = {"CorpID", "Pwd",     "Mobiles", "Base64Content",
                                                             "Title",  "ExtCode", "SendTime"};
        const std::initializer_list<const char*> reg = {"CorpID", "Pwd",    "CorpName", "LinkMan",
                                                        "Tel",    "Mobile", "Email",    "Memo"};
        const std::initializer_list<const char*> account = {"CorpID", "Pwd"};
        const std::initializer_list<const char*> card = {"CorpID", "Pwd", "CardNo", "CardPwd"};
        // In this table only AgentChangeAccount marks parameters as int (its two balances). The
        // int results follow the operations whose answer is a number.
        return QList<TSoapOperationDef>{
            op("HelloWorld", {}, Text),
            op("BatchSend", send, Int),
            op("GetReportFail", {"CorpID", "Pwd", "cell"}, Text),
            op("Reg", reg, Int),
            op("UpdPwd", {"CorpID", "Pwd", "NewPwd"}, Int),
            op("UpdReg", reg, Int),
            op("SelSum", account, Int),
            op("Send", send, Int),
            op("Get", account, Text),
            op("UnReg", account, Int),
            op("ChargeUp", card, Int),
            op("AgentChangeAccount", {"LoginName", "LoginPwd", "CorpID", "SmsBalance", "MmsBalance"}, Text,
               {"SmsBalance", "MmsBalance"}),
            op("BalanceMMS", account, Text),
            op("SendMMS", sendMms, Text),
            op("BatchSendMMS", batchMms, Text),
            op("GetReportFailMMS", {"CorpID", "Pwd", "cell"}, Text),
            op("GetMMS", account, Text),
            op("ChargeUpMMS", card, Text),
            op("AgentMakeAccount",
               {"LoginName", "LoginPwd", "CorpName", "LinkMan", "Tel", "Mobile", "Email", "Memo", "CorpID",
                "Pass"},
               Text),
            op("GetReportSMS", account, Text),
            op("GetReportMMS", account, Text),
            op("Send2", send, Text),
            op("SendMMS2", sendMms, Text),
            op("BatchSend2", send, Text),
            op("BatchSendMMS2", batchMms, Text),
        };
    }();
    return table;
}

const QList<TSoapOperationDef>& SService1Operations()
{
    static const QList<TSoapOperationDef> table = [] {
        // RecNO is part of the account parameters, and recNo marks it as int wherever it is
        // passed.
        const std::initializer_list<const char*> account = {"CorpID", "PassWord", "RecNO"};
        const std::initializer_list<const char*> recNo = {"RecNO"};
        return QList<TSoapOperationDef>{
            op("HelloWorld", {}, Text),
            op("SendSms",
               {"CorpID", "PassWord", "Phones", "sContent", "ExtCode", "DelayDate", "sType", "RECNO"}, Text,
               {"RECNO"}),
            op("Reg",
               {"CorpID", "PassWord", "CorpName", "LinkMan", "Tel", "Mobile", "Email", "Memo", "RecNO"}, Text,
               recNo),
            op("GetReg", account, Text, recNo),
            op("UpdatePassWord", {"CorpID", "OldPass", "NewPass", "RecNO"}, Text, recNo),
            op("UnReg", account, Text, recNo),
            op("Balance", account, Text, recNo),
            op("GetSMS", account, Text, recNo),
            op("ChargeUp", {"CorpID", "PassWord", "CardNO", "CardPass", "CardType", "RecNO"}, Text,
               {"CardType", "RecNO"}),
            op("AgentChangeAccount", {"LoginName", "LoginPwd", "CorpID", "SMS", "MMS", "RecNO"}, Text,
               {"SMS", "MMS", "RecNO"}),
            op("SendMMS",
               {"CorpID", "PassWord", "Phones", "BContent", "sTitle", "ExtCode", "DelayDate", "sType",
                "RecNO"},
               Text, recNo),
            op("GetMMS", account, Text, recNo),
            op("AgentMakeAccount",
               {"LoginName", "LoginPwd", "CorpName", "LinkMan", "Tel", "Mobile", "Email", "Memo", "CorpID",
                "Pass", "RecNO"},
               Text, recNo),
            op("GetReportSMS", account, Text, recNo),
            op("GetReportMMS", account, Text, recNo),
        };
    }();
    return table;
}

// Linear search with an exact, case-sensitive comparison; the first entry with the name wins. The
// returned pointer points into the table itself.
const TSoapOperationDef* FindSoapOperation(const QList<TSoapOperationDef>& table, QStringView name)
{
    for (const TSoapOperationDef& d : table)
        if (d.name == name)
            return &d;
    return nullptr;
}
