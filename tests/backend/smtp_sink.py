#!/usr/bin/env python3
"""A plain SMTP server for tests on 127.0.0.1: every accepted message is written to
FOLDER/N.eml, envelope lines first. Prints "listening on smtp://127.0.0.1:PORT"."""
import os
import sys
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import asyncore  # noqa: E402
import smtpd  # noqa: E402

folder = sys.argv[1]


class Sink(smtpd.SMTPServer):
    count = 0

    def process_message(self, peer, mailfrom, rcpttos, data, **kwargs):
        Sink.count += 1
        path = os.path.join(folder, "%d.eml" % Sink.count)
        with open(path + ".tmp", "wb") as f:
            f.write(b"MAIL FROM: " + mailfrom.encode() + b"\r\n")
            f.write(b"RCPT TO: " + ",".join(rcpttos).encode() + b"\r\n\r\n")
            f.write(data)
        os.rename(path + ".tmp", path)


server = Sink(("127.0.0.1", 0), None, decode_data=False)
print("listening on smtp://127.0.0.1:%d" % server.socket.getsockname()[1], flush=True)
asyncore.loop()
