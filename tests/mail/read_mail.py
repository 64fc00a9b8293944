#!/usr/bin/python3
"""Prints one delivered message of the test mailbox as JSON: envelope, decoded headers, the body
text and each attachment (name, type, size; the text of text attachments)."""
import email
import email.policy
import json
import sys

raw = open(sys.argv[1], "rb").read()
head, _, data = raw.partition(b"\r\n\r\n")
envelope = dict(line.split(": ", 1) for line in head.decode().split("\r\n"))
msg = email.message_from_bytes(data, policy=email.policy.default)
out = {
    "mail_from": envelope.get("MAIL FROM"),
    "rcpt_to": envelope.get("RCPT TO"),
    "auth": envelope.get("AUTH"),
    "from": str(msg["From"]),
    "to": str(msg["To"]),
    "subject": str(msg["Subject"]),
    "text": "",
    "attachments": [],
}
for part in msg.walk():
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True) or b""
    name = part.get_filename()
    if part.get_content_disposition() == "attachment" or name:
        item = {"filename": name, "content_type": part.get_content_type(), "size": len(payload)}
        if part.get_content_maintype() == "text":
            item["text"] = payload.decode("utf-8", "replace")
        out["attachments"].append(item)
    elif not out["text"]:
        out["text"] = payload.decode("utf-8", "replace")
print(json.dumps(out, ensure_ascii=False))
