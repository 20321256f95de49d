#!/usr/bin/env python3
"""An SFTP server for the tests: one user with a password over a root folder (seen as "/"), on
127.0.0.1 at a free port, which it prints as its first line. The host key is read from --hostkey,
made there first when the file is missing. It ends when its standard input closes, so it never
outlives the test that started it."""
import argparse
import asyncio
import os
import sys
import threading

import asyncssh


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--hostkey", required=True)
    a = p.parse_args()
    if not os.path.exists(a.hostkey):
        asyncssh.generate_private_key("ecdsa-sha2-nistp256").write_private_key(a.hostkey)
    key = asyncssh.read_private_key(a.hostkey)

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            return username == a.user and password == a.password

    def sftp_factory(chan):
        return asyncssh.SFTPServer(chan, chroot=a.root.encode())

    async def serve():
        server = await asyncssh.listen("127.0.0.1", 0, server_host_keys=[key], server_factory=Server,
                                       sftp_factory=sftp_factory, allow_scp=False)
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)
    threading.Thread(target=watch_stdin, daemon=True).start()
    asyncio.run(serve())


if __name__ == "__main__":
    main()
