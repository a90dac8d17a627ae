#!/usr/bin/env bash
# Runs one benchmark twice, its records first in SQLite files and then on a private PostgreSQL cluster
# (scripts/pg-cluster.sh, as the tests use it), so that the figures of the two stores stand side by side:
#   bench/run-both-stores.sh build/bench/bench_messagefolders [arguments...]
# The cluster lives in build/pgcluster and is stopped at the end, also when the benchmark fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cluster=$root/build/pgcluster
bench=${1:?benchmark program}
shift
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export NELVO_DIST_DIR=${NELVO_DIST_DIR:-$root/build/dist}

echo "== SQLite"
env -u NELVO_TEST_STORE "$bench" "$@"

"$root/scripts/pg-cluster.sh" start "$cluster"
trap '"$root/scripts/pg-cluster.sh" stop "$cluster"' EXIT
echo "== PostgreSQL"
NELVO_TEST_STORE=QPSQL NELVO_PG_CLUSTER_DIR=$cluster "$bench" "$@"
