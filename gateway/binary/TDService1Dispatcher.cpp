/*
 * Serves DService1 requests: reads the binary message, checks the interface name and reads the
 * named method's in parameters in the order the proxy writes them. It then calls the
 * implementation and writes sErr followed by Ret into a response named after the method plus
 * "Response". Unknown interfaces and methods, and the errors caught below, become exception
 * messages addressed to the request's client GUID.
 */
#include "TDService1Dispatcher.h"

#include "IDService1.h"
#include "TBinMessage.h"
#include "TDService1_Proxy.h"
#include "TRoError.h"

QByteArray TDService1Dispatcher::dispatch(const QByteArray& request)
{
    // clientId is declared outside the try so the catch handlers can echo it; a request that fails
    // inside read gets a null GUID.
    QUuid clientId;
    try {
        TRoIncoming in = message_.read(request);
        clientId = in.clientId;
        // Interface names match without regard to case, but the method names below match only
        // exactly.
        if (in.interfaceName.compare(QLatin1String(TDService1_Proxy::InterfaceName), Qt::CaseInsensitive) !=
            0)
            return message_.exception(QLatin1String(UnknownInterfaceClass),
                                      QStringLiteral("Unknown interface \"%1\"").arg(in.interfaceName),
                                      clientId);
        const QString op = in.messageName;
        TRoReader& r = in.body;
        // For example, GetSql answers as GetSqlResponse.
        TRoWriter w = message_.start(in.interfaceName, op + QStringLiteral("Response"));
        QString sErr;
        if (op == QLatin1String("GetSql") || op == QLatin1String("GetValue")) {
            // The read order here is sql then port, matching the proxy's writes; changing one side
            // alone misaligns every later field.
            const QString sql = r.readWideString();
            const std::int32_t port = r.readInt32();
            TRoVariant ret;
            if (op == QLatin1String("GetSql"))
                service_.GetSql(sql, port, sErr, ret);
            else
                service_.GetValue(sql, port, sErr, ret);
            w.writeWideString(sErr);
            w.writeVariant(ret);
        } else if (op == QLatin1String("ExecSql")) {
            const QString sql = r.readWideString();
            const std::int32_t port = r.readInt32();
            std::int32_t ret = 0;
            service_.ExecSql(sql, port, sErr, ret);
            w.writeWideString(sErr);
            w.writeInt32(ret);
        } else if (op == QLatin1String("ExecProc") || op == QLatin1String("GetProc")) {
            const QString name = r.readWideString();
            const TRoVariant param = r.readVariant();
            const std::int64_t iType = r.readInt64();
            const std::int32_t port = r.readInt32();
            if (op == QLatin1String("ExecProc")) {
                QString ret;
                service_.ExecProc(name, param, iType, port, sErr, ret);
                w.writeWideString(sErr);
                w.writeWideString(ret);
            } else {
                TRoVariant ret;
                service_.GetProc(name, param, iType, port, sErr, ret);
                w.writeWideString(sErr);
                w.writeVariant(ret);
            }
        } else {
            return message_.exception(QLatin1String(UnknownMethodClass),
                                      QStringLiteral("Unknown method \"%1\" of DService1").arg(op), clientId);
        }
        return message_.finish(w, clientId);
    } catch (const TRoRemoteError& e) {
        return message_.exception(QLatin1String(ServerErrorClass),
                                  QStringLiteral("an exception is not a request: ") + e.message(), clientId);
    } catch (const TRoError& e) {
        return message_.exception(QLatin1String(ServerErrorClass), e.message(), clientId);
    } catch (const std::exception& e) {
        // Any other std::exception, from the implementation or elsewhere, keeps its what() text,
        // decoded as local 8-bit.
        return message_.exception(QLatin1String(ServerErrorClass), QString::fromLocal8Bit(e.what()),
                                  clientId);
    }
}
