// The setting MetricsAddr read into the address the engine listens on.
#include "MetricsAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(MetricsAddressTest, ReadsTheFormsAndRefusesTheRest)
{
    struct Case
    {
        const char* text;
        const char* bind; // null: refused
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1:9612", "127.0.0.1:9612", true},
        {" 9612 ", "127.0.0.1:9612", true}, // a port alone stays on this machine
        {":9612", "127.0.0.1:9612", true},
        {"localhost:0", "127.0.0.1:0", true},
        {"[::1]:9612", "[::1]:9612", true},
        {"0.0.0.0:9612", "0.0.0.0:9612", false},
        {"192.0.2.1:9612", "192.0.2.1:9612", false},
        {"127.0.0.1:65536", nullptr, false},
        {"127.0.0.1:-1", nullptr, false},
        {"127.0.0.1:", nullptr, false},
        {"127.0.0.1:http", nullptr, false},
        {"metrics.example:9612", nullptr, false}, // no names: nothing to resolve at the start
        {"::1:9612", nullptr, false},
        {"[::1]", nullptr, false},
        {"[nonsense]:9612", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        const std::optional<TMetricsAddress> a = TMetricsAddress::Parse(QString::fromUtf8(c.text), &why);
        if (!c.bind) {
            EXPECT_FALSE(a);
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        ASSERT_TRUE(a) << why.toStdString();
        EXPECT_EQ(a->BindText(), QString::fromUtf8(c.bind));
        EXPECT_EQ(a->IsLoopback(), c.loopback);
    }
}

} // namespace
