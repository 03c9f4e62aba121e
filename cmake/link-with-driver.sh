#!/bin/sh
# A link launcher: runs the link command with the driver given first in place
# of the configured compiler that follows it.
driver=$1
shift 2
exec "$driver" "$@"
