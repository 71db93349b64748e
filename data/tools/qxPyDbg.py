"""Runs a Python script once under pdb for the editor's debugger.

Usage: python3 -u -m qxPyDbg <script> [arguments...]

pdb reads its commands from standard input. Its prompt ends with a line break, so that every line
the editor reads is whole and the answer to a command ends at the prompt. The script runs as
__main__ with its folder first on sys.path, is never restarted, and its exit code is ours.
"""
import os
import pdb
import sys
import traceback


class _EditorPdb(pdb.Pdb):
    def __init__(self):
        pdb.Pdb.__init__(self)
        self.prompt = '(Pdb) \n'
        self.use_rawinput = False


def _main():
    if len(sys.argv) < 2:
        sys.stderr.write('usage: python3 -m qxPyDbg <script> [arguments...]\n')
        return 2
    script = os.path.abspath(sys.argv[1])
    if not os.path.isfile(script):
        sys.stderr.write('qxPyDbg: no such script: %s\n' % script)
        return 2
    del sys.argv[0]
    sys.argv[0] = script
    sys.path[0] = os.path.dirname(script)
    with open(script, 'rb') as f:
        source = f.read()
    code = compile(source, script, 'exec')
    # this module is __main__ too: keep what is needed before the script takes its namespace
    debugger = _EditorPdb()
    bdb_quit = pdb.bdb.BdbQuit
    print_exc = traceback.print_exc
    stderr = sys.stderr
    import __main__
    main_globals = __main__.__dict__
    keep = {'__builtins__': main_globals.get('__builtins__')}
    main_globals.clear()
    main_globals.update(keep)
    main_globals.update({'__name__': '__main__', '__file__': script, '__spec__': None, '__package__': None})
    try:
        debugger.run(code, main_globals, main_globals)
    except SystemExit as e:
        code_ = e.code
        if code_ is None:
            return 0
        if isinstance(code_, int):
            return code_
        stderr.write('%s\n' % code_)
        return 1
    except bdb_quit:
        return 0
    except BaseException:
        print_exc()
        return 1
    return 0


if __name__ == '__main__':
    _exit = sys.exit
    _exit(_main())
