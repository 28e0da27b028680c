#!/bin/bash
# install-as-root: the install run of vantrosa-print-setup with administrator
# rights. pkexec starts it for a user who may not change CUPS queues; root
# starts it directly. It takes no arguments and nothing from its caller but
# the user it acts for (PKEXEC_UID, root when unset):
#
#   - the chosen printers come only from the fixed selection and printers
#     files, and only when both are regular files of that user or of root;
#   - the install run works in a new root-owned folder under
#     /var/log/vantrosa-print-setup/, so installer.log and the PPD files are
#     written where only root can write;
#   - it runs with the system's search path, a fixed locale and its own
#     TMPDIR, and nothing else: no display, session bus or CUPS server of the
#     caller's, so it starts no graphical program and lpadmin talks to the
#     system's own scheduler.
#
# Prints the path of the run's installer.log on standard output once the run
# starts, and exits with the install run's exit status. When it refuses the
# hand-off files it installs nothing, says why on standard error and exits 1.
set -euo pipefail
umask 022
# Not one of the caller's variables is used below; the search path is the
# system's so that even root's own callers cannot choose a program.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
readonly PATH

readonly log_root=/var/log/vantrosa-print-setup
readonly selection_file=/tmp/installer-selected-printer-names.txt
readonly printers_file=/tmp/installer-printers.json

refuse() {
  echo "install-as-root: $*" >&2
  exit 1
}

(($# == 0)) || refuse "takes no arguments"
[[ ${EUID} -eq 0 ]] || refuse "must run as root (through pkexec)"

programs=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
readonly client="${programs}/print-setup-client"

user_id=${PKEXEC_UID:-0}
[[ ${user_id} =~ ^[0-9]+$ ]] || refuse "PKEXEC_UID is not a user id: ${user_id}"
readonly user_id

# "nobody (uid 65534)", or the bare id of a user with no name.
owner_name() {
  local name
  name=$(id -nu "$1" 2>/dev/null) || name=""
  if [[ -n ${name} ]]; then echo "${name} (uid $1)"; else echo "uid $1"; fi
}

# A hand-off file counts only when it is a regular file itself, owned by the
# user this run acts for or by root. In sticky /tmp no one else can replace
# such a file, so what is checked here is what the install run reads.
# The type is decided by the mode bits, in hex: stat's words for it are
# translated, and serve only to name it in the message.
check_handoff_file() {
  local path=$1 owner mode kind
  read -r owner mode kind < <(LC_ALL=C stat -c '%u %f %F' -- "${path}" 2>/dev/null) ||
    refuse "${path} is missing; nothing was installed"
  (((16#${mode} & 8#170000) == 8#100000)) || refuse "${path} is a ${kind}, not a regular file; nothing was installed"
  [[ ${owner} == 0 || ${owner} == "${user_id}" ]] ||
    refuse "${path} belongs to $(owner_name "${owner}"), not to $(owner_name "${user_id}") who asked for the install, nor to root; nothing was installed"
}
check_handoff_file "${selection_file}"
check_handoff_file "${printers_file}"

# The folder for all runs: made by root, and refused when it is anything but
# root's own folder that only root can change (a link, another owner, group
# or world write access), since root writes below it.
if [[ ! -e ${log_root} && ! -L ${log_root} ]]; then
  mkdir -m 0755 -- "${log_root}" 2>/dev/null || [[ -e ${log_root} || -L ${log_root} ]] ||
    refuse "could not create ${log_root}"
fi
[[ ! -L ${log_root} && -d ${log_root} ]] || refuse "${log_root} is not a folder (a link or a file is in its place); remove it"
read -r root_owner root_mode < <(stat -c '%u %a' -- "${log_root}")
[[ ${root_owner} == 0 ]] || refuse "${log_root} belongs to $(owner_name "${root_owner}"), not to root; remove it"
((8#${root_mode} & 8#022)) && refuse "${log_root} may be changed by others (mode ${root_mode}); remove it"

# A new folder per run: mktemp creates it (never an existing path, never
# through a link) with mode 0700, opened up to 0755 for reading the log.
work=$(mktemp -d -- "${log_root}/$(date +%Y%m%d-%H%M%S).XXXX") || refuse "could not create a folder in ${log_root}"
chmod 0755 -- "${work}"
cd -- "${work}"
# Files made here by a redirection are new: an existing name is never reused.
set -o noclobber

echo "${work}/installer.log"
status=0
env -i PATH="${PATH}" LANG=C.UTF-8 TMPDIR="${work}" "${client}" </dev/null >client-output.txt 2>&1 || status=$?
exit "${status}"
