# A private CUPS server for end-to-end print tests, sourced by tests/scripts/e2e_print*.sh.
#
#   cups_start FOLDER   starts cupsd with its configuration, spool, logs and output inside FOLDER,
#                       listening on a free port of 127.0.0.1 only, and adds the default queue
#                       "PictraPDF", a PDF printer whose files land in $cups_out. Exports
#                       CUPS_SERVER so that every CUPS client of the test (Qt's included) talks
#                       to it and to no other. Exits 77 (a skip) when CUPS cannot run here.
#   cups_wait_pdf SECS  waits until the queue has no job left and one PDF lies in $cups_out;
#                       prints its path. Fails (status 1) after SECS seconds.
#   cups_stop           stops the server (also done by cups_cleanup, for a trap).
#   cups_log            the server's error log, for failure messages.
#
# The queue's PDF printer: as root, the cups-pdf backend, whose configuration (only ever read
# from /etc/cups) is replaced by the test's own in a mount namespace private to this cupsd, so
# that it writes into the test's folder and nothing outside changes. cups-pdf runs only as root
# (mode 0700), so as any other user — or as root where no mount namespace can be made — the
# queue ends in a small backend of the test's own that does what cups-pdf does: the job's
# PostScript, from the same filters, through Ghostscript's pdfwrite into the folder.
# PICTRA_PRINT_BACKEND=cups-pdf or pdfout picks one.

cups_pid=
cups_out=
cups_dir=

cups_skip() { echo "SKIP: $*"; exit 77; }

cups_log() { [ -n "$cups_dir" ] && tail -n 40 "$cups_dir/log/error_log" 2>/dev/null | cut -c1-300; }

cups_start() {
  local folder=$1 tool
  for tool in cupsd lpadmin lpstat; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || cups_skip "no $tool (CUPS)"
  done
  export PATH="$PATH:/usr/sbin"
  [ -r /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd ] || cups_skip "no cups-pdf PPD (printer-driver-cups-pdf)"
  command -v gs >/dev/null || cups_skip "no Ghostscript"

  cups_dir=$folder/cups
  cups_out=$folder/pdf
  local d
  for d in conf spool tmp cache state log bin/backend spool-pdf; do mkdir -p "$cups_dir/$d"; done
  mkdir -p "$cups_out"
  # Filters and backends run as the server's unprivileged user: they need to reach these.
  chmod 755 "$folder" "$cups_dir" "$cups_dir/bin" "$cups_dir/bin/backend"
  chmod 1777 "$cups_dir/tmp" "$cups_out"

  cat >"$cups_dir/conf/cups-pdf.conf" <<CONF
Out $cups_out
AnonDirName $cups_out
Spool $cups_dir/spool-pdf
Log $cups_dir/log
CONF
  local backend=${PICTRA_PRINT_BACKEND:-}
  if [ -z "$backend" ]; then
    backend=pdfout
    # cups-pdf only where its configuration can really be replaced for this server alone.
    if [ "$(id -u)" = 0 ] && [ -x /usr/lib/cups/backend/cups-pdf ] &&
      [ -f /etc/cups/cups-pdf.conf ] &&
      unshare --mount --propagation private \
        mount --bind "$cups_dir/conf/cups-pdf.conf" /etc/cups/cups-pdf.conf 2>/dev/null; then
      backend=cups-pdf
    fi
  fi

  # The server's programs: the system's, with the backend folder our own.
  for d in filter daemon cgi-bin notifier monitor driver; do
    [ -e "/usr/lib/cups/$d" ] && ln -sfn "/usr/lib/cups/$d" "$cups_dir/bin/$d"
  done
  if [ "$backend" = cups-pdf ]; then
    ln -sf /usr/lib/cups/backend/cups-pdf "$cups_dir/bin/backend/cups-pdf"
  else
    cat >"$cups_dir/bin/backend/pdfout" <<'SH'
#!/bin/sh
# A PDF printer for tests: the job's PostScript through Ghostscript into the folder of the URI.
if [ $# -eq 0 ]; then
  echo 'file pdfout "Pictra" "PDF into a folder"'
  exit 0
fi
out=${DEVICE_URI#pdfout:}
exec gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$out/job-$1.pdf" "${6:--}"
SH
    chmod 755 "$cups_dir/bin/backend/pdfout"
  fi

  # As root the server runs its filters as lp; as anyone else, as that user.
  local user="" group="" system="SystemGroup $(id -gn)"
  if [ "$(id -u)" = 0 ]; then
    user="User lp"
    group="Group lp"
    system="SystemGroup root"
  fi
  cat >"$cups_dir/conf/cups-files.conf" <<CONF
ServerRoot $cups_dir/conf
RequestRoot $cups_dir/spool
TempDir $cups_dir/tmp
CacheDir $cups_dir/cache
StateDir $cups_dir/state
AccessLog $cups_dir/log/access_log
ErrorLog $cups_dir/log/error_log
PageLog $cups_dir/log/page_log
Printcap $cups_dir/printcap
ServerBin $cups_dir/bin
DataDir /usr/share/cups
$user
$group
$system
CONF

  # A free port: a server that cannot bind its port exits, and the next port is tried.
  local port attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    cat >"$cups_dir/conf/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
    local conf=$cups_dir/conf
    if [ "$backend" = cups-pdf ]; then
      unshare --mount --propagation private sh -c \
        "mount --bind '$conf/cups-pdf.conf' /etc/cups/cups-pdf.conf && exec cupsd -f -c '$conf/cupsd.conf' -s '$conf/cups-files.conf'" \
        >"$cups_dir/log/cupsd.out" 2>&1 &
    else
      cupsd -f -c "$conf/cupsd.conf" -s "$conf/cups-files.conf" >"$cups_dir/log/cupsd.out" 2>&1 &
    fi
    cups_pid=$!
    export CUPS_SERVER=127.0.0.1:$port
    local up=0
    for _ in $(seq 100); do
      kill -0 "$cups_pid" 2>/dev/null || break
      # Ours is up once it says it listens (another server may answer on a port it lost).
      grep -q "Listening to 127.0.0.1:$port" "$cups_dir/log/error_log" 2>/dev/null &&
        lpstat -r >/dev/null 2>&1 && { up=1; break; }
      sleep 0.1
    done
    [ $up = 1 ] && break
    kill "$cups_pid" 2>/dev/null || true
    wait "$cups_pid" 2>/dev/null || true
    cups_pid=
  done
  [ -n "$cups_pid" ] || cups_skip "cupsd did not start: $(tail -c 300 "$cups_dir/log/cupsd.out" 2>/dev/null) $(cups_log | tail -n 3)"

  local uri=cups-pdf:/
  [ "$backend" = pdfout ] && uri=pdfout:$cups_out
  lpadmin -p PictraPDF -E -v "$uri" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd ||
    { echo "FAIL: the queue could not be added"; cups_log; return 1; }
  lpadmin -d PictraPDF || return 1
  echo "cups: 127.0.0.1:$port, queue PictraPDF on $backend, as $(id -un)"
}

cups_wait_pdf() {
  local seconds=$1 file
  for _ in $(seq $(( seconds * 10 ))); do
    if [ -z "$(lpstat -o 2>/dev/null)" ]; then
      file=$(find "$cups_out" -name '*.pdf' -size +0 2>/dev/null | head -n 1)
      if [ -n "$file" ] && pdfinfo "$file" >/dev/null 2>&1; then
        echo "$file"
        return 0
      fi
    fi
    sleep 0.1
  done
  return 1
}

cups_stop() {
  if [ -n "$cups_pid" ]; then
    kill "$cups_pid" 2>/dev/null || true
    wait "$cups_pid" 2>/dev/null || true
    cups_pid=
  fi
}
