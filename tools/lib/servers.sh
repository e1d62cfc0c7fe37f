# Local servers for the network tests, on 127.0.0.1 and free ports: HTTP (our script on
# http.server), FTP (pyftpdlib) and POP3 (dovecot, with a relay for the USER/PASS and the
# broken-off cases). Source it after tools/lib/session.sh; qv_servers_start starts them all
# inside the session, records their process ids in QV_PIDS (so qv_session_stop stops them)
# and exports the QUORVEL_* variables the test programs read.

QV_SERVERS_DIR=${QV_TOP:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}/tools/servers
# Debian's interpreter: pyftpdlib is Debian's package.
QV_PYTHON=/usr/bin/python3

# Waits until file is non-empty; fails when pid ends first or after 10 s.
qv_wait_file() {
  local file=$1 pid=$2 i
  for i in $(seq 100); do
    [ -s "$file" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits until 127.0.0.1:port accepts connections; fails when pid ends first or after 10 s.
qv_wait_port() {
  local port=$1 pid=$2 i
  for i in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

qv_free_port() {
  "$QV_PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# HTTP: serves DIR/http/root (with hello.txt) and the fixed replies of http_server.py.
qv_start_http_server() {
  local dir=$1/http pid
  mkdir -p "$dir/root"
  printf 'Hello from the test server.\n' >"$dir/root/hello.txt"
  rm -f "$dir/port"
  "$QV_PYTHON" "$QV_SERVERS_DIR/http_server.py" --root "$dir/root" --port-file "$dir/port" \
    >"$dir/log" 2>&1 &
  pid=$!
  QV_PIDS+=($pid)
  qv_wait_file "$dir/port" "$pid" || { echo "servers: the HTTP server did not start (see $dir/log)" >&2; return 1; }
  export QUORVEL_HTTP_PORT=$(cat "$dir/port")
  export QUORVEL_HTTP_ROOT="$dir/root"
}

# FTP: user "tester" with a writable folder DIR/ftp/root.
qv_start_ftp_server() {
  local dir=$1/ftp pid
  mkdir -p "$dir/root"
  rm -f "$dir/port"
  export QUORVEL_FTP_USER=tester
  export QUORVEL_FTP_PASS="ftp-Pass.$RANDOM$RANDOM"
  "$QV_PYTHON" "$QV_SERVERS_DIR/ftp_server.py" --root "$dir/root" --user "$QUORVEL_FTP_USER" \
    --password "$QUORVEL_FTP_PASS" --port-file "$dir/port" >"$dir/log" 2>&1 &
  pid=$!
  QV_PIDS+=($pid)
  qv_wait_file "$dir/port" "$pid" || { echo "servers: the FTP server did not start (see $dir/log)" >&2; return 1; }
  export QUORVEL_FTP_PORT=$(cat "$dir/port")
  export QUORVEL_FTP_ROOT="$dir/root"
}

# Writes one message into a maildir's new folder.
qv_maildir_message() {  # maildir number subject
  local file="$1/new/1700000000.M$2P1.quorvel-test"
  printf 'From: sender@example.test\r\nTo: user@example.test\r\nSubject: %s\r\nMessage-ID: <%s@example.test>\r\n\r\nMessage number %s.\r\n' \
    "$3" "$2" "$2" >"$file"
}

# POP3: dovecot in the foreground with a private configuration, a passwd-file and maildirs
# in DIR/pop3. User "alice" has three messages, "bob" an empty mailbox the tests deliver
# to; both have the password QUORVEL_POP3_PASS. The greeting carries an APOP timestamp;
# the relay offers the same server without it (QUORVEL_POP3_PLAIN_PORT) and one that
# breaks off at the second UIDL (QUORVEL_POP3_CUT_PORT); hostile ones send an over-long
# greeting (QUORVEL_POP3_LONG_PORT), a negative count (QUORVEL_POP3_NEGATIVE_PORT) or a
# greeting of one byte every 0.2 s (QUORVEL_POP3_DRIP_PORT).
qv_start_pop3_server() {
  local dir=$1/pop3 pid port try user n
  if [ ! -x /usr/sbin/dovecot ]; then
    echo "servers: dovecot is not installed (tools/setup installs dovecot-pop3d)" >&2; return 1
  fi
  rm -rf "$dir"; mkdir -p "$dir/mail" "$dir/home"
  export QUORVEL_POP3_USER=alice QUORVEL_POP3_SPARE_USER=bob
  export QUORVEL_POP3_PASS="pop-Pass.$RANDOM$RANDOM"
  : >"$dir/passwd"
  for user in alice bob; do
    mkdir -p "$dir/mail/$user/new" "$dir/mail/$user/cur" "$dir/mail/$user/tmp" "$dir/home/$user"
    echo "$user:{PLAIN}$QUORVEL_POP3_PASS" >>"$dir/passwd"
  done
  for n in 1 2 3; do qv_maildir_message "$dir/mail/alice" "$n" "Test message $n"; done
  # Mail is read as nobody; the session folders above are readable by all.
  chown -R nobody:nogroup "$dir/mail" "$dir/home"
  # Read by dovecot's auth process, which runs as the dovecot user.
  chown dovecot:dovecot "$dir/passwd"; chmod 600 "$dir/passwd"
  # The mail folders are used as nobody and the passwd-file as dovecot.
  if ! runuser -u nobody -- test -w "$dir/mail/alice/new" || ! runuser -u dovecot -- test -r "$dir/passwd"; then
    echo "servers: $dir cannot be reached by the users nobody and dovecot (its parent folders must be searchable by all)" >&2
    return 1
  fi
  # Unix socket paths are short: a deep session folder keeps dovecot's sockets in /tmp.
  local run="$dir/run"
  [ ${#run} -le 60 ] || run=$(mktemp -d /tmp/qv-dovecot.XXXXXX)
  for try in 1 2 3; do
    port=$(qv_free_port)
    cat >"$dir/dovecot.conf" <<CONF
protocols = pop3
listen = 127.0.0.1
base_dir = $run
state_dir = $dir/state
log_path = $dir/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain apop
default_login_user = dovenull
default_internal_user = dovecot
mail_location = maildir:$dir/mail/%u
pop3_uidl_format = %08Xu%08Xv
# Refused logins are answered at once, and later logins from 127.0.0.1 are not slowed.
auth_failure_delay = 0
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
    port = 0
  }
}
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/passwd
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=$dir/home/%u
}
CONF
    /usr/sbin/dovecot -F -c "$dir/dovecot.conf" >"$dir/stdout.log" 2>&1 &
    pid=$!
    if qv_wait_port "$port" "$pid"; then
      QV_PIDS+=($pid)
      break
    fi
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    pid=
  done
  [ -n "$pid" ] || { echo "servers: dovecot did not start (see $dir/dovecot.log, $dir/stdout.log)" >&2; return 1; }
  export QUORVEL_POP3_PORT=$port
  export QUORVEL_POP3_MAILROOT="$dir/mail"

  rm -f "$dir/relay-ports"
  "$QV_PYTHON" "$QV_SERVERS_DIR/pop3_relay.py" --target-port "$port" --port-file "$dir/relay-ports" \
    >"$dir/relay.log" 2>&1 &
  pid=$!
  QV_PIDS+=($pid)
  qv_wait_file "$dir/relay-ports" "$pid" || { echo "servers: the POP3 relay did not start (see $dir/relay.log)" >&2; return 1; }
  local ports; ports=$(cat "$dir/relay-ports")
  export QUORVEL_POP3_PLAIN_PORT=$(echo "$ports" | sed -n 's/.*plain=\([0-9]*\).*/\1/p')
  export QUORVEL_POP3_CUT_PORT=$(echo "$ports" | sed -n 's/.*cut=\([0-9]*\).*/\1/p')
  export QUORVEL_POP3_LONG_PORT=$(echo "$ports" | sed -n 's/.*long=\([0-9]*\).*/\1/p')
  export QUORVEL_POP3_NEGATIVE_PORT=$(echo "$ports" | sed -n 's/.*negative=\([0-9]*\).*/\1/p')
  export QUORVEL_POP3_DRIP_PORT=$(echo "$ports" | sed -n 's/.*drip=\([0-9]*\).*/\1/p')
}

# Starts every server in DIR (default: the session's "servers" folder). Fails when one did
# not start; those that did are still recorded for qv_session_stop.
qv_servers_start() {
  local dir=${1:-${QV_SESSION:?qv_servers_start needs a session or a folder}/servers} ok=0
  mkdir -p "$dir"
  qv_start_http_server "$dir" || ok=1
  qv_start_ftp_server "$dir" || ok=1
  qv_start_pop3_server "$dir" || ok=1
  [ -n "${QV_SESSION:-}" ] && echo "${QV_PIDS[*]}" >"$QV_SESSION/pids"
  return $ok
}
