#!/usr/bin/env python3
"""An independent SOAP toolkit (zeep) calls the sandbox's web service from its service description."""
import json
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

import zeep


def admin(base, path, fields):
    data = urllib.parse.urlencode(fields).encode()
    with urllib.request.urlopen(base + path, data=data, timeout=10) as reply:
        return json.loads(reply.read())


def main():
    exe = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        sandbox = subprocess.Popen([exe, "--port", "0", "--db", folder + "/sandbox.db"],
                                   stdout=subprocess.PIPE, text=True)
        try:
            line = sandbox.stdout.readline()
            port = int(line.rsplit(":", 1)[1])
            base = "http://127.0.0.1:%d" % port
            admin(base, "/admin/account", {"corp": "Z1", "pwd": "pw1", "sms": "10", "mms": "2"})

            client = zeep.Client(base + "/WSS/ZuvoWS.asmx?WSDL")
            soap12 = client.bind("ZuvoWS", "ZuvoWSSoap12")
            soap11 = client.bind("ZuvoWS", "ZuvoWSSoap")
            assert soap12.HelloWorld() == "Hello World"
            assert soap12.SelSum(CorpID="Z1", Pwd="pw1") == 10
            batch = soap12.BatchSend2(CorpID="Z1", Pwd="pw1", Mobile="13800000001,13800000002",
                                      Content="验证码 <1> & 2", Cell="88", SendTime="20261231235959")
            assert int(batch) > 0, batch
            assert soap11.SelSum(CorpID="Z1", Pwd="pw1") == 8
            assert soap11.SelSum(CorpID="Z1", Pwd="wrong") < 0
            assert soap12.Send(CorpID="Z1", Pwd="pw1", Mobile="13800000003", Content="x", Cell="",
                               SendTime="") == 0
            assert soap12.Get(CorpID="Z1", Pwd="pw1") in (None, "")

            with urllib.request.urlopen(base + "/admin/journal?corp=Z1", timeout=10) as reply:
                journal = json.loads(reply.read())
            assert [j["phone"] for j in journal] == ["13800000001", "13800000002", "13800000003"], journal
            assert journal[0]["content"] == "验证码 <1> & 2", journal[0]
            assert journal[0]["sendTime"] == "20261231235959", journal[0]
            print("zeep called the sandbox through both ports")
        finally:
            sandbox.terminate()
            sandbox.wait(timeout=10)


if __name__ == "__main__":
    main()
