#!/usr/bin/env bash
# Lists the processes a run left behind and stops them: every process whose
# environment carries MARK (QUVA_TEST_RUN=MARK, which the run gave everything
# it started), so that processes of other runs and other users, also of the
# same build tree, are never counted. A process that is on its way out gets
# a few seconds. Exits 1 when any was left, 0 when none.
#   scripts/leftover-processes.sh MARK
set -u
if [[ $# -ne 1 || -z $1 ]]; then
    echo "usage: $0 MARK" >&2
    exit 2
fi
mark=$1
unset QUVA_TEST_RUN # this script's own helpers are not the run's

marked() {
    grep -lzx -- "QUVA_TEST_RUN=$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | sort -n | paste -sd' '
}

left=$(marked)
for ((tries = 50; tries > 0 && ${#left} > 0; tries--)); do
    sleep 0.1
    left=$(marked)
done
[[ -z $left ]] && exit 0

echo "leftover-processes: the run left these processes behind:" >&2
ps -o pid=,ppid=,etime=,args= -p "${left// /,}" >&2
kill $left 2>/dev/null
sleep 2
kill -KILL $(marked) 2>/dev/null
exit 1
