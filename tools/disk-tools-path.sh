# Sourced by the scripts that make and check disk images: Debian puts sfdisk, mkfs.fat and
# fsck.fat in /usr/sbin and /sbin, which are not on an ordinary user's PATH, so both are searched
# after the PATH given.
for dir in /usr/sbin /sbin; do
  case ":$PATH:" in *":$dir:"*) ;; *) PATH=$PATH:$dir ;; esac
done
export PATH
