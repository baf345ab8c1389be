"""The peer in Python: ezdxf.readfile on the drawing, timed without the interpreter's start.

    python3 bench/ezdxf_read.py FILE    prints "seconds=S rss_kb=K entities=N"
"""
import resource
import sys
import time

import ezdxf

started = time.perf_counter()
document = ezdxf.readfile(sys.argv[1])
seconds = time.perf_counter() - started
entities = len(document.modelspace())
rss_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(f"seconds={seconds:.6f} rss_kb={rss_kb} entities={entities}")
