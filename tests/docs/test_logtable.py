"""docs/guide/logtable.py on small made-up source trees: the lines it reads out of WriteLog calls, and
what its check of a guide's table finds."""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(os.environ.get(
    "ZUVO_LOGTABLE", os.path.join(os.path.dirname(__file__), "..", "..", "docs", "guide", "logtable.py")))))
import logtable  # noqa: E402

TRANSPORT_H = """
struct TTransportTexts
{
    QString startupPrefix;
    QString smsSendPrefix;
    QString mmsSendPrefix;
    const QString& sendPrefix(int kind) const { return kind == KindSms ? smsSendPrefix : mmsSendPrefix; }
};
"""


class Tree:
    def __init__(self, files):
        self.dir = tempfile.TemporaryDirectory()
        for path, text in files.items():
            full = os.path.join(self.dir.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text))

    def lines(self):
        lines, literals, problems = logtable.collect(self.dir.name)
        return {line.key: sorted(line.texts) for line in lines}, literals, problems


def read(files):
    tree = Tree(files)
    try:
        return tree.lines()
    finally:
        tree.dir.cleanup()


class ReadingTheSources(unittest.TestCase):
    # Each case: a function body in engine/x.cpp and the lines (key: texts) it writes.
    CASES = [
        ('WriteLog(QStringLiteral("服务启动..."));', {"服务启动...": ["服务启动..."]}),
        ('WriteLog(QStringLiteral("打开表失败:") + conn.lastError().text);', {"打开表失败:…": ["打开表失败:…"]}),
        ('WriteLog(QStringLiteral("a") + QString::number(n) + QStringLiteral("b") + x);', {"a…b…": ["a…b…"]}),
        ('WriteLog(sms ? QStringLiteral("GetSMS") : QStringLiteral("GetMMS"));',
         {"GetSMS": ["GetSMS"], "GetMMS": ["GetMMS"]}),
        ('WriteLog(QStringLiteral("又%1次,最近:").arg(n) + why);', {"又…次,最近:…": ["又…次,最近:…"]}),
        ('WriteLog(u"原始" "相接");', {"原始相接": ["原始相接"]}),
        ('const QString line = QStringLiteral("取消:") + why;\n    WriteLog(line);', {"取消:…": ["取消:…"]}),
        ('WriteLogAt(when, QStringLiteral("定时"));', {"定时": ["定时"]}),
        ('// WriteLog(QStringLiteral("注释"));\n    WriteLog(QStringLiteral("a \\"b\\""));',
         {'a "b"': ['a "b"']}),
        ('WriteLog((ok ? QStringLiteral("成功") : QStringLiteral("失败")) + QLatin1Char(\':\'));',
         {"成功:": ["成功:"], "失败:": ["失败:"]}),
    ]

    def test_cases(self):
        for body, expected in self.CASES:
            with self.subTest(body=body):
                found, _, problems = read({"engine/x.cpp": f"void T::f(int n)\n{{\n    {body}\n}}\n"})
                self.assertEqual(found, expected)
                self.assertEqual(problems, [])

    def test_a_function_that_passes_its_parameter_on_is_filled_in_by_its_callers(self):
        found, _, problems = read({
            "panel/check.cpp": """
                void TCheck::log(const QString& text)
                {
                    WriteLog(text);
                    m_lines.append(text);
                }
                void TCheck::run()
                {
                    log(QStringLiteral("自动检查运行"));
                    log(QStringLiteral("自动检查:") + error);
                }
            """,
            "engine/steps.cpp": """
                int TSteps::Store(int kind, const QString& recordError)
                {
                    WriteLog(recordError + source + QStringLiteral("EX=") + error.text);
                }
            """,
            "engine/ws.cpp": """
                void TWs::Receive(TSteps& steps, int kind)
                {
                    steps.Store(kind, QStringLiteral("WS 接收失败 S="));
                }
            """,
        })
        self.assertEqual(found, {"自动检查运行": ["自动检查运行"], "自动检查:…": ["自动检查:…"],
                                 "WS 接收失败 S=…EX=…": ["WS 接收失败 S=…EX=…"]})
        self.assertEqual(problems, [])

    def test_the_transports_texts_give_one_line_per_transport_in_one_row(self):
        found, _, problems = read({
            "engine/Transport.h": TRANSPORT_H,
            "engine/soap.cpp": 'TSoap::TSoap() : TTransport({QStringLiteral("SOAP"), QStringLiteral("SOAP 发送"),'
                               ' QStringLiteral("SOAP 发送彩信")}) {}\n',
            "engine/socket.cpp": 'TSocket::TSocket() : TTransport({QString(), QStringLiteral("发送"),'
                                 ' QStringLiteral("发送彩信")}) {}\n',
            "engine/loop.cpp": """
                void TLoop::start()
                {
                    const QString p = m_transport.Texts().startupPrefix;
                    WriteLog(p + QStringLiteral("线程启动"));
                }
                void TLoop::send(const TBatch& batch)
                {
                    const QString prefix = m_transport.Texts().sendPrefix(batch.kind);
                    WriteLog(prefix + QStringLiteral("成功:") + QString::number(batch.count));
                }
            """,
        })
        self.assertEqual(found, {
            "‹startupPrefix›线程启动": ["SOAP线程启动", "线程启动"],
            "‹sendPrefix›成功:…": ["SOAP 发送彩信成功:…", "SOAP 发送成功:…", "发送彩信成功:…", "发送成功:…"],
        })
        self.assertEqual(problems, [])

    def test_a_line_the_reader_cannot_follow_is_a_problem(self):
        _, _, problems = read({"engine/x.cpp": "void T::f()\n{\n    WriteLog(m_texts.at(3));\n}\n"})
        self.assertEqual(len(problems), 1)
        self.assertIn("engine/x.cpp:3", problems[0])

    def test_only_the_programs_folders_are_read(self):
        found, _, _ = read({"tests/x.cpp": 'void f() { WriteLog(QStringLiteral("测试")); }\n',
                            "gateway/y.cpp": 'void g() { WriteLog(QStringLiteral("网关")); }\n'})
        self.assertEqual(found, {"网关": ["网关"]})


GUIDE = """<table>
{begin}
{end}
</table>
"""


class CheckingTheGuide(unittest.TestCase):
    SOURCES = {"engine/x.cpp": """
        void T::f()
        {
            WriteLog(QStringLiteral("服务启动..."));
            WriteLog(QStringLiteral("打开表失败:") + error);
        }
    """}

    def setUp(self):
        self.tree = Tree(self.SOURCES)
        self.addCleanup(self.tree.dir.cleanup)
        self.lines, self.literals, self.problems = logtable.collect(self.tree.dir.name)
        self.guide, _ = logtable.write_table(GUIDE.format(begin=logtable.BEGIN_MARK, end=logtable.END_MARK),
                                             self.lines)

    def explained(self, guide):
        return guide.replace(f"<td>{logtable.PLACEHOLDER}</td>", "<td>说明</td>")

    def faults(self, guide):
        return logtable.check(guide, self.lines, self.literals, self.problems)

    def test_an_updated_and_explained_table_passes(self):
        self.assertEqual(self.faults(self.explained(self.guide)), [])

    def test_an_update_keeps_the_explanations(self):
        guide = self.explained(self.guide)
        again, gone = logtable.write_table(guide, self.lines)
        self.assertEqual(again, guide)
        self.assertEqual(gone, [])

    def test_a_row_without_explanation_fails(self):
        faults = self.faults(self.guide)
        self.assertTrue(any("no explanation" in f and "服务启动..." in f for f in faults), faults)

    def test_a_line_missing_from_the_table_fails(self):
        guide = self.explained(self.guide)
        start = guide.index('<tr data-key="服务启动...">')
        guide = guide[:start] + guide[guide.index("</tr>", start) + len("</tr>"):]
        faults = self.faults(guide)
        self.assertTrue(any("not in the guide" in f and "服务启动..." in f for f in faults), faults)
        self.assertTrue(any("the text '服务启动...'" in f for f in faults), faults)

    def test_a_row_the_sources_no_longer_write_fails_and_an_update_removes_it(self):
        stale = '<tr data-key="旧的行">\n<td><code>旧的行</code></td>\n<td>说明</td>\n<td>处理</td>\n</tr>\n'
        guide = self.explained(self.guide).replace(logtable.END_MARK, stale + logtable.END_MARK)
        faults = self.faults(guide)
        self.assertTrue(any("written nowhere" in f and "旧的行" in f for f in faults), faults)
        updated, gone = logtable.write_table(guide, self.lines)
        self.assertEqual(gone, ["旧的行"])
        self.assertNotIn("旧的行", updated)

    def test_a_changed_text_fails(self):
        guide = self.explained(self.guide).replace("<code>打开表失败:…</code>", "<code>打开表出错:…</code>")
        self.assertNotEqual(self.faults(guide), [])


if __name__ == "__main__":
    unittest.main()
