# Sourced by the tests that run a script as an ordinary user: as nobody when the test runs as
# root, else as the user it runs as. The tree may be closed to nobody (a clone in /root, or in a
# home of mode 700), so the scripts run from copies in a folder of their own that nobody can
# reach; where even that cannot be, the test is skipped (exit 77) with the reason.

# as_user COMMAND...: the command as the ordinary user.
as_user() {
  if [ "$(id -u)" = 0 ]; then
    HOME=/ setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
  else
    "$@"
  fi
}

# reachable_copies FILE...: copies of the files, in a new folder that the ordinary user can
# read; prints the folder. Skips the test where that user cannot reach it.
reachable_copies() {
  local folder
  folder=$(mktemp -d /tmp/tolverin-user.XXXXXX)
  chmod 755 "$folder"
  cp "$@" "$folder/"
  chmod a+r "$folder"/*
  if ! as_user test -r "$folder/$(basename "$1")"; then
    rm -rf "$folder"
    echo "skipped: the user nobody cannot reach $folder"
    exit 77
  fi
  echo "$folder"
}
