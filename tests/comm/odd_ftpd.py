# An FTP server for the tests that misbehaves on request: pyftpdlib with a
# handler that reads its orders from a JSON file at every command, so a test
# can change them between steps.
#
#   odd_ftpd.py PORT ROOT USER PASSWORD ORDERS [COMMAND_LOG]
#
# With PORT 0 the kernel chooses; pyftpdlib's start line on stderr tells it.
# Orders (every key optional):
#   "size":  {"name": n}   SIZE of that file answers n
#   "endless": ["name"]    RETR sends the file, then filler without end
#   "cut":   {"name": n}   RETR sends n bytes, then drops the data connection
#   "endless_list": true   LIST sends lines without end
#   "slow_list": {"pace": p, "seconds": s}  LIST sends one filler line every p
#                          seconds for s seconds, then the folder's listing
#                          (a pace far above s: a listing that stalls)
#   "grow_after_retr": {"name": "text"}  text is appended to that file once
#                          its RETR is done, before the next SIZE of it answers
#   "rnto_no_replace": true  RNTO onto an existing file is refused (550)
#   "refuse_dele": ["name"]  DELE of that file is refused (550)
#   "drop_on_dele": ["name"] the first DELE of that file closes the control
#                          connection without a reply (later ones delete)
#   "upload_rate": n       uploads are read at n bytes per second, in bursts
#                          about a second apart (read at start)
#   "upload_stall_after": n  an upload is no longer read after n bytes (read at start)
#   "hold_upload_reply": true  an upload's final reply waits until the orders
#                          hold "release_upload_reply": true
#   "hold_list": p         LIST sends a filler line every p seconds until the
#                          orders hold "release_list": true, then the listing
#   "hold_retr": ["name"]  RETR of that file starts only once the orders hold
#                          "release_retr": true
#   "trickle": {"name": p}  RETR sends that file one byte every p seconds
#   "refuse_stor": true    every upload is refused (550)
# COMMAND_LOG receives every command line received, one per line.
import json
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import logger
from pyftpdlib.servers import FTPServer

port, root, user, password, orders_path = sys.argv[1:6]
command_log = open(sys.argv[6], "a", buffering=1) if len(sys.argv) > 6 else None


_orders = {"stamp": None, "value": {}}


def orders():
    # Read again only when the file changed.
    try:
        st = os.stat(orders_path)
        stamp = (st.st_mtime_ns, st.st_size)
        if stamp != _orders["stamp"]:
            with open(orders_path) as f:
                _orders["value"] = json.load(f)
            _orders["stamp"] = stamp
    except (OSError, ValueError):
        _orders["value"] = {}
        _orders["stamp"] = None
    return _orders["value"]


class Endless:
    def __init__(self, head, line=b"x" * 4096):
        self.head = head
        self.line = line

    def more(self):
        if self.head:
            data, self.head = self.head, b""
            return data
        return self.line


class Slow:
    # Filler lines for a while, then what the inner producer gives.
    def __init__(self, inner, seconds):
        self.inner = inner
        self.until = time.monotonic() + seconds

    def more(self):
        if time.monotonic() < self.until:
            return b"-rw-r--r--   1 owner group 120 Jan 25 12:00 notes.txt\r\n"
        return self.inner.more()


class Held:
    # Filler lines until the test releases the listing.
    def __init__(self, inner):
        self.inner = inner

    def more(self):
        if not orders().get("release_list"):
            return b"-rw-r--r--   1 owner group 120 Jan 25 12:00 notes.txt\r\n"
        return self.inner.more()


class Whole:
    def __init__(self, data):
        self.data = data

    def more(self):
        data, self.data = self.data, b""
        return data


class Cut:
    def __init__(self, data):
        self.data = data
        self.sent = False

    def more(self):
        if not self.sent:
            self.sent = True
            return self.data
        raise IOError("connection cut")


_dropped = set()
_retrieved = set()
_grown = set()


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        if command_log:
            command_log.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)

    def ftp_STOR(self, file, mode="w"):
        if orders().get("refuse_stor"):
            self.respond("550 Uploads refused by order.")
            return
        self._storing = True
        return super().ftp_STOR(file, mode)

    def respond(self, resp, logfun=logger.debug):
        if resp.startswith("226") and getattr(self, "_storing", False) and orders().get("hold_upload_reply"):
            self._storing = False

            def later():
                if orders().get("release_upload_reply"):
                    FTPHandler.respond(self, resp, logfun)
                else:
                    self.ioloop.call_later(0.02, later)

            later()
            return
        if resp.startswith("226"):
            self._storing = False
        return super().respond(resp, logfun)

    def ftp_SIZE(self, path):
        name = os.path.basename(path)
        sizes = orders().get("size", {})
        if name in sizes and self.fs.isfile(path):
            self.respond("213 %d" % sizes[name])
            return
        grow = orders().get("grow_after_retr", {})
        if name in grow and name in _retrieved and name not in _grown:
            _grown.add(name)
            with open(path, "ab") as f:
                f.write(grow[name].encode("latin-1"))
        return super().ftp_SIZE(path)

    def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
        slow = orders().get("slow_list") if cmd == "LIST" else None
        held = orders().get("hold_list") if cmd == "LIST" else None
        self._pace = None
        self._pace_bytes = 128
        trickle = getattr(self, "_trickle", None)
        self._trickle = None
        if trickle and cmd == "RETR":
            self._pace = trickle
            self._pace_bytes = 1
        elif slow and isproducer:
            data = Slow(data, slow["seconds"])
            self._pace = slow["pace"]
        elif held and isproducer and not orders().get("release_list"):
            data = Held(data)
            self._pace = held
        return super().push_dtp_data(data, isproducer, file, cmd)

    def ftp_RETR(self, file):
        name = os.path.basename(file)
        if name in orders().get("hold_retr", []) and not orders().get("release_retr"):
            def later():
                if orders().get("release_retr"):
                    Handler.ftp_RETR(self, file)
                elif not self._closed:
                    self.ioloop.call_later(0.02, later)

            self.ioloop.call_later(0.02, later)
            return file
        _retrieved.add(name)
        o = orders()
        if name in o.get("trickle", {}):
            # Through send(), never sendfile(), so the pace holds.
            with open(file, "rb") as f:
                data = f.read()
            self._trickle = o["trickle"][name]
            self.push_dtp_data(Whole(data), isproducer=True, cmd="RETR")
            return file
        if name in o.get("endless", []) or name in o.get("cut", {}):
            with open(file, "rb") as f:
                data = f.read()
            if name in o.get("endless", []):
                producer = Endless(data)
            else:
                producer = Cut(data[: o["cut"][name]])
            self.push_dtp_data(producer, isproducer=True, cmd="RETR")
            return file
        return super().ftp_RETR(file)

    def ftp_RNTO(self, path):
        if orders().get("rnto_no_replace") and self.fs.lexists(path):
            self._rnfr = None
            self.respond("550 File exists.")
            return
        return super().ftp_RNTO(path)

    def ftp_DELE(self, path):
        name = os.path.basename(path)
        o = orders()
        if name in o.get("refuse_dele", []):
            self.respond("550 Refused by order.")
            return
        if name in o.get("drop_on_dele", []) and name not in _dropped:
            _dropped.add(name)
            self.close()
            return
        return super().ftp_DELE(path)

    def ftp_LIST(self, path):
        if orders().get("endless_list"):
            line = b"-rw-r--r--   1 owner group 120 Jan 25 12:00 notes.txt\r\n"
            self.push_dtp_data(Endless(b"", line * 64), isproducer=True, cmd="LIST")
            return path
        return super().ftp_LIST(path)


class StallingDTPHandler(DTPHandler):
    stall_after = 0

    def readable(self):
        if self.receive and self.tot_bytes_received >= self.stall_after:
            return False
        return super().readable()


class PacedDTPHandler(DTPHandler):
    # Sends a paced listing or file in small pieces, one each pace seconds.
    def send(self, data):
        pace = getattr(self.cmd_channel, "_pace", None)
        if self.receive or not pace:
            return super().send(data)
        sent = super().send(data[: getattr(self.cmd_channel, "_pace_bytes", 128)])

        def resume():
            if not self._closed:
                self.add_channel(events=self.ioloop.WRITE)

        self.del_channel()
        self.ioloop.call_later(pace, resume, _errback=self.handle_error)
        return sent


Handler.dtp_handler = PacedDTPHandler
rate = orders().get("upload_rate")
if rate:
    ThrottledDTPHandler.read_limit = int(rate)
    Handler.dtp_handler = ThrottledDTPHandler
stall = orders().get("upload_stall_after")
if stall is not None:
    StallingDTPHandler.stall_after = int(stall)
    Handler.dtp_handler = StallingDTPHandler

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", int(port)), Handler)
server.max_cons = 64
server.serve_forever()
