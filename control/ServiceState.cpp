/*
 * Maps the seven state numbers to their panel texts and back, through one table indexed by state
 * minus one.
 */
#include "ServiceState.h"

namespace {

const char16_t* const stateTexts[] = {u"停止",   u"启动中", u"关闭中", u"运行中",
                                      u"恢复中", u"暂停中", u"暂停"};

} // namespace

QString ServiceQueryErrorText()
{
    return QStringLiteral("获取错误");
}

QString ServiceUnknownText()
{
    return QStringLiteral("未知");
}

QString ServiceStateText(int state)
{
    // State 4 (Running) reads stateTexts[3]. 0, 8 and negative numbers give the unknown text.
    if (state < 1 || state > 7)
        return ServiceUnknownText();
    return QString::fromUtf16(stateTexts[state - 1]);
}

int ServiceStateFromText(const QString& text)
{
    // Also returns 0 for the query-error and unknown texts, since neither is in the table.
    for (int state = 1; state <= 7; ++state)
        if (text == QString::fromUtf16(stateTexts[state - 1]))
            return state;
    return 0;
}
