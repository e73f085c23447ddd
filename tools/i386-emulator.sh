#!/bin/bash
# Prints the command that runs an i386 binary here: nothing when the kernel runs
# it natively, else qemu-i386. With --package, the Debian package that command needs.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main(void){return 0;}' > "$probe/t.c"
native=no
if gcc -m32 "$probe/t.c" -o "$probe/t" 2>/dev/null && "$probe/t" 2>/dev/null; then native=yes; fi
if [ "$1" = "--package" ]; then
  [ $native = yes ] || echo qemu-user
else
  [ $native = yes ] || echo qemu-i386
fi
