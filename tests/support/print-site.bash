# The print-site command (print_site_main.cpp) for scripts, sourced by
# scripts/demo and scripts/bench. Needs `die` and a folder of the caller's
# own in $work.
#
# start_site PROGRAM ARGS...: starts print-site (PROGRAM) with ARGS, waits
# until it has started its parts and puts the KEY=VALUE lines it printed in
# the associative array `site`. The parts run until stop_site.
start_site() {
  local program=$1 i key value
  shift
  rm -f "${work}/site.input" "${work}/site.env"
  mkfifo "${work}/site.input"
  "${program}" "$@" <"${work}/site.input" >"${work}/site.env" 2>"${work}/site.err" &
  site_pid=$!
  # print-site stops when its standard input closes: this descriptor, held
  # until stop_site, or by the end of the caller.
  exec {site_input}>"${work}/site.input"
  for ((i = 0; i < 1200; i++)); do
    grep -qx 'READY=1' "${work}/site.env" && break
    kill -0 "${site_pid}" 2>/dev/null || break
    sleep 0.1
  done
  grep -qx 'READY=1' "${work}/site.env" || {
    cat "${work}/site.err" >&2
    die "the real parts did not start"
  }
  declare -gA site=()
  while IFS='=' read -r key value; do site[${key}]=${value}; done <"${work}/site.env"
}

# stop_site: stops what start_site started and waits until it is gone.
stop_site() {
  [[ -n "${site_pid:-}" ]] || return 0
  exec {site_input}>&-
  wait "${site_pid}" 2>/dev/null || true
  site_pid=""
}
