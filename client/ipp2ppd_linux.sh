#!/bin/sh -p
# ipp2ppd DEVICE_URI [""]
#
# Describes an IPP printer as a PPD, the way the client calls its IPP-to-PPD
# tool: the device URI (ipp:// or ipps://), then an empty argument. On
# success the PPD is on standard output and the status is 0; on failure the
# status is not 0 and standard error says why. driverless (of cups-filters)
# asks the printer for its attributes over IPP and writes the PPD. It is
# started with exec so that a time limit that kills this process kills the
# one that talks to the printer.
#
# The shell runs with -p: a root install run starts this helper with a real
# group apart from its effective one, which makes the kernel mark driverless
# as not dumpable, so that no other process of its uid may attach to it;
# without -p the shell would set its groups equal and driverless would be
# dumpable again. Started by a user as that user, -p changes nothing.
set -u

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo 'usage: ipp2ppd DEVICE_URI [""]' >&2
  exit 2
fi

# Only printer addresses: driverless reads other first arguments as its own
# sub-commands.
case "$1" in
  ipp://?* | ipps://?*) ;;
  *)
    echo "ipp2ppd: not an ipp:// or ipps:// printer address: $1" >&2
    exit 2
    ;;
esac

if ! command -v driverless >/dev/null 2>&1; then
  echo "ipp2ppd: driverless (cups-filters) is not installed or not on PATH" >&2
  exit 127
fi

exec driverless "$1"
