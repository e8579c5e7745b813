# Ports for the loopback test servers, sourced by each service script.
#
# A server's port is taken below the kernel's range of ephemeral ports: the many connections that
# parallel tests open get their local ports from that range, and one of them could otherwise hold
# a server's port while the server is down (a test kills a server and runs it again on its port),
# or before it first binds.

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

port_in_use6() {
  (exec 3<>"/dev/tcp/::1/$1") 2>/dev/null
}

# The ports to choose from, as "FIRST LAST": below the ephemeral range, else above it.
server_port_range() {
  local low=32768 high=60999
  read -r low high < /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  if [ "$low" -gt 11024 ]; then
    echo "$((low > 30000 ? low - 12000 : 10000)) $((low - 1))"
  elif [ "$high" -lt 64511 ]; then
    echo "$((high + 1)) $((high + 1024 > 65535 ? 65535 : high + 1024))"
  else
    echo "30000 49999"
  fi
}

# free_port [TAKEN...]: a port nobody listens on on 127.0.0.1, none of the ports given.
free_port() {
  local first last candidate
  read -r first last <<< "$(server_port_range)"
  for _ in $(seq 1 50); do
    candidate=$((first + RANDOM % (last - first + 1)))
    case " $* " in *" $candidate "*) continue ;; esac
    if ! port_in_use "$candidate"; then echo "$candidate"; return 0; fi
  done
  return 1
}
