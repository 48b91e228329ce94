#!/usr/bin/env python3
"""Velorix benchmarks: each measure of the program against a reference run in the same invocation.

Run through bench/run, which builds the Release binaries and sets the test servers' environment.
"""
import argparse
import datetime
import decimal
import hashlib
import json
import os
import platform
import random
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "release")
VELORIX = os.path.join(BIN, "shell", "gui", "velorix")
PANEL = os.path.join(BIN, "tools", "panel", "velorix-panel")
DEMO = os.path.join(BIN, "tools", "demo", "velorix-demo-db")
PING = os.path.join(BIN, "tools", "windowping", "velorix-window-ping")
# Where the data and the runs' files go (one directory per size below it).
BENCH_DIR = os.environ.get("VELORIX_BENCH_DIR", "/var/tmp/velorix-bench")

# Measure 6 clicks in the window as a user does, at these points of the 702x553 window (as laid out
# under Xvfb with the Debian fonts). A click that misses is caught: the cycle must then send what
# `--sync-once --full-history` sends, or the measure fails.
WINDOW_TITLE = "Sincronizador - Velorix"
CLICK_SYNC = (180, 50)             # "Sincronizar com banco web", top of the left column
CLICK_FULL_HISTORY = (372, 333)    # the "Enviar Completo" box, tab "Configurações"
# The goal: a window manager marks a window "not responding" after a few seconds without an answer;
# a user feels a tenth of a second.
WINDOW_GOAL_MS = 100

FB_HOST = os.environ.get("VELORIX_FB_HOST", "127.0.0.1")
FB_PORT = os.environ.get("VELORIX_FB_PORT", "3051")
FB_PASSWORD = os.environ.get("VELORIX_FB_PASSWORD", "")
FB_DIR = os.environ.get("VELORIX_FB_TESTDIR", "/var/tmp/velorix-services/firebird/db")
MY_HOST = os.environ.get("VELORIX_MYSQL_HOST", "127.0.0.1")
MY_PORT = os.environ.get("VELORIX_MYSQL_PORT", "33306")
MY_USER = os.environ.get("VELORIX_MYSQL_USER", "velorix")
MY_PASSWORD = os.environ.get("VELORIX_MYSQL_PASSWORD", "velorix-test")

# The shop's size: (sales, years, products, NF-e, store rows).
SIZES = {
    "full": dict(sales=300000, years=3, products=30000, nfe=60000, store_rows=30000),
    "quick": dict(sales=20000, years=1, products=2000, nfe=2000, store_rows=2000),
}
SEED = 7

REGISTRO, TAMANHO, COR = "161719314835328", "161719309820536", "161719287792587"
CRYPT_KEY = "DMQFZLTRWBNVCEKSHGYPAJUXOI31579ZQMBWTLRNDVKFCSGH"


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def crypt(src):
    """The ERP's scrambler, forward direction (what the config table stores)."""
    off = 128
    out = "%02X" % off
    pos = 0
    for ch in src:
        asc = (ord(ch) + off) % 255
        pos = pos + 1 if pos < len(CRYPT_KEY) else 1
        asc ^= ord(CRYPT_KEY[pos - 1])
        out += "%02X" % asc
        off = asc
    return out


def sql_text(s):
    return "'" + s.replace("'", "''") + "'"


class Timed:
    """Wall time, CPU time and peak resident memory of one child process (wait4)."""

    def __init__(self, argv, env=None, stdin=None, stdout=subprocess.DEVNULL, stderr=None):
        t0 = time.perf_counter()
        p = subprocess.Popen(argv, env=env, stdin=stdin, stdout=stdout, stderr=stderr)
        _, status, ru = os.wait4(p.pid, 0)
        self.wall = time.perf_counter() - t0
        p.returncode = os.waitstatus_to_exitcode(status)
        self.rc = p.returncode
        self.cpu = ru.ru_utime + ru.ru_stime
        self.maxrss = ru.ru_maxrss * 1024  # bytes


class Bench:
    def __init__(self, args):
        self.args = args
        self.mode = "quick" if args.quick else "full"
        self.size = SIZES[self.mode]
        self.work = os.path.join(BENCH_DIR, self.mode)
        self.fdb = os.path.join(FB_DIR, "bench-%s.fdb" % self.mode)
        self.attach = "%s/%s:%s" % (FB_HOST, FB_PORT, self.fdb)
        self.store_db = "velorix_bench_%s" % self.mode
        self.dir = os.path.join(self.work, "settings")
        self.results = {}
        self.panel = None
        self.env = dict(os.environ, LANG="pt_BR.UTF-8", XDG_RUNTIME_DIR=os.path.join(self.work, "run"))
        for k in ("LC_ALL", "LC_NUMERIC", "LC_TIME", "VELORIX_TRACE_SQL"):
            self.env.pop(k, None)

    # ------------------------------------------------------------------ helpers

    def isql(self, script, out=subprocess.PIPE):
        p = subprocess.run(["isql-fb", "-q", "-user", "SYSDBA", "-password", FB_PASSWORD, self.attach],
                           input=script.encode(), stdout=out, stderr=subprocess.PIPE)
        if p.returncode != 0 or p.stderr.strip():
            raise RuntimeError("isql-fb: " + p.stderr.decode(errors="replace"))
        return p.stdout.decode() if out == subprocess.PIPE else ""

    def mariadb_argv(self, db=None):
        argv = ["mariadb", "-h", MY_HOST, "-P", MY_PORT, "-u", MY_USER, "-p" + MY_PASSWORD, "--batch", "--skip-column-names"]
        return argv + ([db] if db else [])

    def mariadb(self, script, db=None):
        p = subprocess.run(self.mariadb_argv(db), input=script.encode(), capture_output=True)
        if p.returncode != 0:
            raise RuntimeError("mariadb: " + p.stderr.decode(errors="replace"))
        return p.stdout.decode()

    def velorix(self, *args, **kw):
        return [VELORIX, "--dir", self.dir] + list(args)

    def repeat(self, n, fn):
        return [fn() for _ in range(n)]

    # ------------------------------------------------------------------ data

    def prepare(self):
        os.makedirs(self.work, exist_ok=True)
        os.makedirs(os.path.join(self.work, "run"), mode=0o700, exist_ok=True)
        today = datetime.date.today().isoformat()
        # `replay`: how the reference of the stock push is made; a change makes the data again.
        key = json.dumps(dict(self.size, seed=SEED, today=today, replay=2,
                              demo=hashlib.sha1(open(DEMO, "rb").read()).hexdigest()), sort_keys=True)
        marker = os.path.join(self.work, "data.key")
        fresh = (not self.args.regenerate and os.path.exists(marker) and open(marker).read() == key
                 and os.path.exists(self.fdb) and os.path.exists(os.path.join(self.work, "store-seed.sql")))
        if fresh:
            log("data: reusing %s (same size, seed and day)" % self.work)
            self.counts = json.load(open(os.path.join(self.work, "counts.json")))
            self.gen_seconds = json.load(open(os.path.join(self.work, "gen.json")))["seconds"]
            return
        if os.path.exists(marker):
            os.remove(marker)
        s = self.size
        local = os.path.join(self.work, "gen.fdb")
        log("data: generating the %s shop (%d sales over %d years, %d products, %d NF-e)"
            % (self.mode, s["sales"], s["years"], s["products"], s["nfe"]))
        t0 = time.perf_counter()
        out = subprocess.run([DEMO, "--seed", str(SEED), "--sales", str(s["sales"]), "--years", str(s["years"]),
                              "--products", str(s["products"]), "--nfe", str(s["nfe"]), "--today", today,
                              "--force", local], check=True, capture_output=True, text=True).stdout
        self.gen_seconds = time.perf_counter() - t0
        self.counts = {m.group(1): int(m.group(2)) for m in re.finditer(r"^\s+(\w+)\s+(\d+)$", out, re.M)}
        # The program and isql-fb both go through the server: the file moves where the server
        # reads it.
        if os.path.exists(self.fdb):
            os.remove(self.fdb)
        # The test server runs as the user who started scripts/services: the file is ours already.
        shutil.move(local, self.fdb)
        os.chmod(self.fdb, 0o600)
        # The stock push sends the active products flagged for the store: every active one here.
        self.isql("update produto set restautante = 'S' where ativo = 'S' and codbarra is not null;\n"
                  "update config set catalogo_user = %s, catalogo_base = %s, catalogo_senha = %s;\ncommit;\n"
                  % (sql_text(crypt(MY_USER)), sql_text(crypt(self.store_db)), sql_text(crypt(MY_PASSWORD))))
        self.prepare_store_seed()
        json.dump(self.counts, open(os.path.join(self.work, "counts.json"), "w"))
        json.dump({"seconds": self.gen_seconds}, open(os.path.join(self.work, "gen.json"), "w"))
        open(marker, "w").write(key)
        log("data: %d ERP rows in %.0f s" % (sum(self.counts.values()), self.gen_seconds))

    def erp_products(self):
        """The products the stock push writes, in the ERP's order: (barcode, quantity text). As the
        push does: a product without a barcode is left out, and a barcode shared by several products
        is written once, at its first place, with the quantity of the product with the smallest key."""
        out = self.isql("set heading off;\nselect coalesce(codbarra, '<null>'), qtd_atual, codigo from Produto\n"
                        "where\nRESTAUTANTE='S' and\nATIVO='S';\n")
        rows, at = [], {}
        for line in out.splitlines():
            parts = line.split()
            # An empty barcode prints as blanks: two columns left.
            if len(parts) != 3 or parts[0] == "<null>":
                continue
            barcode, qtd, key = parts[0], parts[1], int(parts[2])
            if barcode not in at:
                at[barcode] = len(rows)
                rows.append([barcode, qtd, key])
            elif key < rows[at[barcode]][2]:
                rows[at[barcode]][1:] = [qtd, key]
        return [(b, q) for b, q, _ in rows]

    def prepare_store_seed(self):
        products = self.erp_products()
        n = self.size["store_rows"]
        rng = random.Random(SEED)
        barcodes = [b for b, _ in products if b]
        matching = rng.sample(barcodes, min(n // 2, len(barcodes)))
        others = ["7%012d" % (i + 1) for i in range(n - len(matching))]
        rows = matching + others
        rng.shuffle(rows)
        values = ["(%d, %s, %s, %s, %s, %d)" % (i + 1, sql_text(b), sql_text(REGISTRO), sql_text(TAMANHO),
                                                 sql_text(COR), rng.randint(0, 200)) for i, b in enumerate(rows)]
        script = ["DROP TABLE IF EXISTS produto_estoque;", "DROP TABLE IF EXISTS pedido_loja;",
                  "CREATE TABLE pedido_loja (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, status INT NOT NULL DEFAULT 0)"
                  " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;",
                  "INSERT INTO pedido_loja (status) VALUES (1), (2), (3);",
                  "CREATE TABLE produto_estoque (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
                  " produto VARCHAR(60) NOT NULL DEFAULT '', registro VARCHAR(20), tamanho VARCHAR(20),"
                  " cor VARCHAR(20), quantidade INT NOT NULL DEFAULT 0) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;"]
        for i in range(0, len(values), 1000):
            script.append("INSERT INTO produto_estoque (id, produto, registro, tamanho, cor, quantidade) VALUES "
                          + ", ".join(values[i:i + 1000]) + ";")
        open(os.path.join(self.work, "store-seed.sql"), "w").write("\n".join(script) + "\n")
        self.mariadb("CREATE DATABASE IF NOT EXISTS `%s` CHARACTER SET utf8mb4;" % self.store_db)

        # The reference: the statements the push makes, as text, one autocommitted statement each.
        by_produto = {}
        for i, b in enumerate(rows):
            by_produto.setdefault(b, i + 1)
        next_id = len(rows) + 1
        replay = []
        for barcode, qtd in products:
            q = int(decimal.Decimal(qtd).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_EVEN))
            row_id = by_produto.get(barcode)
            if row_id is None:
                replay.append("insert into `produto_estoque` (`produto`, `registro`, `tamanho`, `cor`, `quantidade`)"
                              " values (%s, %s, %s, %s, %d);" % (sql_text(barcode), sql_text(REGISTRO),
                                                                 sql_text(TAMANHO), sql_text(COR), q))
                by_produto[barcode] = next_id
                next_id += 1
            else:
                replay.append("update `produto_estoque` set `id` = %d, `produto` = %s, `registro` = %s, `tamanho` = %s,"
                              " `cor` = %s, `quantidade` = %d where `id` = %d;"
                              % (row_id, sql_text(barcode), sql_text(REGISTRO), sql_text(TAMANHO), sql_text(COR), q, row_id))
        open(os.path.join(self.work, "store-replay.sql"), "w").write("\n".join(replay) + "\n")

    def reset_store(self):
        with open(os.path.join(self.work, "store-seed.sql")) as f:
            p = subprocess.run(self.mariadb_argv(self.store_db), stdin=f, capture_output=True)
        if p.returncode != 0:
            raise RuntimeError("mariadb: " + p.stderr.decode(errors="replace"))

    def store_digest(self):
        out = self.mariadb("select id, produto, registro, tamanho, cor, quantidade from produto_estoque order by id;",
                           self.store_db)
        return hashlib.sha1(out.encode()).hexdigest(), out.count("\n")

    # ------------------------------------------------------------------ settings and panel

    def launch_panel(self, name, *extra):
        """A panel stand-in on a free loopback port: (process, url, certificate, store directory)."""
        store = os.path.join(self.work, name + "-store")
        shutil.rmtree(store, ignore_errors=True)
        os.makedirs(store)
        cert = os.path.join(self.work, name + "-cert.pem")
        out = open(os.path.join(self.work, name + ".log"), "w+")
        proc = subprocess.Popen([PANEL, "--port", "0", "--store", store, "--cert-out", cert] + list(extra),
                                stdout=out, stderr=subprocess.STDOUT)
        url = None
        for _ in range(100):
            out.seek(0)
            m = re.search(r"^velorix-panel listening on (\S+)", out.read(), re.M)
            if m:
                url = m.group(1)
                break
            if proc.poll() is not None:
                break
            time.sleep(0.1)
        if not url:
            self.end_process(proc)
            raise RuntimeError("the panel stand-in did not start")
        return proc, url, cert, store

    def start_panel(self):
        self.panel, self.url, self.cert, self.panel_store = self.launch_panel("panel")

    @staticmethod
    def end_process(p, timeout=30):
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def stop_panel(self):
        self.end_process(self.panel)
        self.panel = None

    def write_settings(self, directory=None, url=None, cert=None, ligado="S"):
        directory, url, cert = directory or self.dir, url or self.url, cert or self.cert
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "Banco.ini"), "w") as f:
            f.write("[BD]\nUSER=SYSDBA\nPASS=%s\nPORT=%s\nIP=%s\nPath=%s\n" % (FB_PASSWORD, FB_PORT, FB_HOST, self.fdb))
        with open(os.path.join(directory, "app.ini"), "w") as f:
            f.write("[config]\nemail=bench@example.com\nligado=%s\ntempo=600\n"
                    "api=%s/app.php\napi2=%s/app2.php\nnovoenvio=%s/api\ncertificado_ca=%s\n"
                    "inciarwindows=0\nSincVendas=1\nSincNFe=1\nnotificacao=0\nVendasAPP=1\nPagareReceber=1\n"
                    "Estoque_UND=0\nEstoque_GERAL=0\nQualidade=1\nCatalogo=0\ncatalogo_servidor=%s:%s\n"
                    % (ligado, url, url, url, cert, MY_HOST, MY_PORT))

    def panel_requests(self, after=-1):
        reqs = []
        for name in sorted(os.listdir(self.panel_store)):
            if name.endswith(".json") and int(name[:-5]) > after:
                meta = json.load(open(os.path.join(self.panel_store, name)))
                meta["number"] = int(name[:-5])
                meta["body_path"] = os.path.join(self.panel_store, meta["body_file"])
                reqs.append(meta)
        return reqs

    def last_request(self):
        reqs = self.panel_requests()
        return reqs[-1]["number"] if reqs else -1

    # ------------------------------------------------------------------ measures

    def trace(self, name, *args):
        path = os.path.join(self.work, name)
        if os.path.exists(path):
            os.remove(path)
        env = dict(self.env, VELORIX_TRACE_SQL=path)
        p = subprocess.run(self.velorix(*args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if p.returncode != 0:
            raise RuntimeError("velorix %s failed: %s" % (" ".join(args), p.stderr.decode(errors="replace")))
        return path

    def ref_isql(self, script_path):
        with open(script_path) as f:
            t = Timed(["isql-fb", "-q", "-user", "SYSDBA", "-password", FB_PASSWORD, self.attach], stdin=f)
        if t.rc != 0:
            raise RuntimeError("isql-fb failed on " + script_path)
        return t

    def check_isql_script(self, script_path):
        with open(script_path) as f:
            p = subprocess.run(["isql-fb", "-q", "-user", "SYSDBA", "-password", FB_PASSWORD, self.attach],
                               stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if p.returncode != 0 or p.stderr.strip():
            raise RuntimeError("isql-fb on %s: %s" % (script_path, p.stderr.decode(errors="replace")[:2000]))

    def measure_summary(self):
        log("1. summary document")
        script = self.trace("summary.sql", "--print-summary")
        self.check_isql_script(script)
        statements = open(script).read().count(";\n")
        ours, ref = [], []
        for _ in range(self.args.repeat):
            t = Timed(self.velorix("--print-summary"), env=self.env)
            if t.rc != 0:
                raise RuntimeError("velorix --print-summary failed")
            ours.append(t.wall)
            ref.append(self.ref_isql(script).wall)
        self.results["summary"] = dict(ours_s=min(ours), reference_s=min(ref), ratio=min(ours) / min(ref),
                                       goal="<= 1.10", ok=min(ours) / min(ref) <= 1.10, statements=statements,
                                       runs_ours=ours, runs_reference=ref)

    def run_uploads(self, env):
        first = self.last_request()
        t = Timed(self.velorix("--sync-once", "--full-history"), env=env)
        if t.rc != 0:
            raise RuntimeError("velorix --sync-once --full-history failed (%d)" % t.rc)
        return t, self.panel_requests(first)

    def measure_uploads(self):
        log("2. full-history detail uploads")
        script = os.path.join(self.work, "uploads.sql")
        if os.path.exists(script):
            os.remove(script)
        _, reqs = self.run_uploads(dict(self.env, VELORIX_TRACE_SQL=script))
        self.check_isql_script(script)
        ours, ref, rss = [], [], []
        largest = max(r["body_size"] for r in reqs)
        for _ in range(self.args.repeat):
            t, reqs = self.run_uploads(self.env)
            ours.append(t.wall)
            rss.append(t.maxrss)
            # The reference: the same statements through isql-fb, then the same bodies with curl.
            t0 = time.perf_counter()
            self.ref_isql(script)
            for r in reqs:
                ctype = next((v for k, v in r["headers"] if k.lower() == "content-type"), "application/json")
                c = subprocess.run(["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--cacert", self.cert,
                                    "-H", "Content-Type: " + ctype, "--data-binary", "@" + r["body_path"],
                                    self.url + r["path"]], capture_output=True, text=True)
                if c.returncode != 0 or not c.stdout.startswith("2"):
                    raise RuntimeError("curl %s: %s %s" % (r["path"], c.stdout, c.stderr))
            ref.append(time.perf_counter() - t0)
        endpoints = {r["path"].rsplit("/", 1)[-1]: r["body_size"] for r in reqs}
        limit = 3 * largest + 50 * 2 ** 20
        self.results["uploads"] = dict(ours_s=min(ours), reference_s=min(ref), ratio=min(ours) / min(ref),
                                       goal="<= 1.50", ok=min(ours) / min(ref) <= 1.5, requests=len(reqs),
                                       body_bytes=endpoints, largest_body=largest, peak_rss=max(rss),
                                       rss_limit=limit, rss_ratio=max(rss) / limit, rss_ok=max(rss) <= limit,
                                       runs_ours=ours, runs_reference=ref)

    def measure_store(self):
        log("3. stock push")
        replay = os.path.join(self.work, "store-replay.sql")
        ours, ref, pushed = [], [], 0
        digests = set()
        for _ in range(self.args.repeat):
            self.reset_store()
            t = Timed(self.velorix("--store-once"), env=self.env, stdout=subprocess.PIPE)
            if t.rc != 0:
                raise RuntimeError("velorix --store-once failed")
            ours.append(t.wall)
            digests.add(self.store_digest())
            self.reset_store()
            with open(replay) as f:
                r = Timed(self.mariadb_argv(self.store_db), stdin=f)
            if r.rc != 0:
                raise RuntimeError("mariadb replay failed")
            ref.append(r.wall)
            digests.add(self.store_digest())
        pushed = sum(1 for _ in open(replay))
        # The program's rows and the replay's must be the same, or the reference measured other work.
        if len(digests) != 1:
            raise RuntimeError("the stock push and the replay left different store tables: %s" % digests)
        self.results["store"] = dict(ours_s=min(ours), reference_s=min(ref), ratio=min(ours) / min(ref),
                                     goal="<= 1.25", ok=min(ours) / min(ref) <= 1.25, products=pushed,
                                     store_rows_after=next(iter(digests))[1], runs_ours=ours, runs_reference=ref)

    @staticmethod
    def proc_cpu(pid):
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    @staticmethod
    def proc_status(pid, key):
        for line in open("/proc/%d/status" % pid):
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
        return 0

    def headless(self):
        t0 = time.perf_counter()
        p = subprocess.Popen(self.velorix("--headless", "--trace-countdown"), env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        return p, t0

    def read_countdown(self, p, t0):
        while True:
            line = p.stderr.readline()
            if not line:
                raise RuntimeError("velorix --headless ended before its countdown")
            if "Próxima" in line:
                return time.perf_counter() - t0

    def stop(self, p):
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

    def measure_idle(self):
        log("4. idle (%d s)" % self.args.idle)
        # Without the countdown trace, which would add its own output to what is measured.
        p = subprocess.Popen(self.velorix("--headless"), env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)  # start-up is over well before
            if p.poll() is not None:
                raise RuntimeError("velorix --headless ended early")
            cpu0, w0 = self.proc_cpu(p.pid), time.perf_counter()
            time.sleep(self.args.idle)
            cpu1, w1 = self.proc_cpu(p.pid), time.perf_counter()
            rss, hwm = self.proc_status(p.pid, "VmRSS"), self.proc_status(p.pid, "VmHWM")
        finally:
            self.stop(p)
        per_min = (cpu1 - cpu0) * 60 / (w1 - w0)
        self.results["idle"] = dict(seconds=w1 - w0, cpu_s=cpu1 - cpu0, cpu_per_minute=per_min, rss=rss, peak_rss=hwm,
                                    goal="< 0.1 CPU s/min, < 60 MB", ok=per_min < 0.1 and rss < 60 * 2 ** 20)

    def measure_startup(self):
        log("5. start-up")
        armed, ticks = [], []
        for _ in range(5):
            p, t0 = self.headless()
            try:
                armed.append(self.read_countdown(p, t0))
                ticks.append(self.read_countdown(p, t0))
            finally:
                self.stop(p)
        a, t = statistics.median(armed), statistics.median(ticks)
        self.results["startup"] = dict(to_countdown_s=a, to_first_tick_s=t, runs_countdown=armed, runs_tick=ticks,
                                       goal="< 1 s to the countdown (the first tick comes one timer period later)",
                                       ok=a < 1.0)

    # ------------------------------------------------------------------ the window

    @staticmethod
    def cycle_lines(directory):
        """The log file's cycle lines: (mode, seconds, what each routine did)."""
        path = os.path.join(directory, "log", "velorix.log")
        if not os.path.exists(path):
            return []
        return [(m.group(1), float(m.group(2)), m.group(3))
                for m in re.finditer(r"\[ciclo\] modo (\S+), ([\d.]+) s: (.*)$", open(path).read(), re.M)]

    def start_display(self):
        """A private Xvfb on the first free display number; without a window manager or a tray, so
        the program shows its window at start-up and the prober is the only one pinging it."""
        r, w = os.pipe()
        with open(os.path.join(self.work, "xvfb.log"), "w") as out:
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten",
                                          "tcp"], pass_fds=(w,), stdout=out, stderr=subprocess.STDOUT)
        os.close(w)
        # The number comes with a line break, maybe in a second write: closing the pipe before it
        # would make Xvfb fail.
        number = b""
        while not number.endswith(b"\n") and select.select([r], [], [], 30)[0]:
            chunk = os.read(r, 32)
            if not chunk:
                break
            number += chunk
        os.close(r)
        number = number.strip()
        if not number:
            self.end_process(self.xvfb)
            raise RuntimeError("Xvfb did not start (scripts/install-deps installs it)")
        return ":" + number.decode()

    def x(self, *argv, timeout=30):
        p = subprocess.run(list(argv), env=self.xenv, capture_output=True, text=True, timeout=timeout)
        if p.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(argv), p.stderr.strip()))
        return p.stdout

    def click(self, window, point):
        self.x("xdotool", "mousemove", "--window", window, str(point[0]), str(point[1]), "click", "1")
        # Away from the buttons, so no hover effect follows the work.
        self.x("xdotool", "mousemove", "--window", window, "690", "540")

    def window_cycle(self, directory, full_history, limit_s):
        """Starts the program with its window in `directory`, pings the window from outside, starts one
        cycle by clicking as a user does and returns the prober's summary and the cycle's log line."""
        before = len(self.cycle_lines(directory))
        with open(os.path.join(directory, "velorix.err"), "w") as err:
            p = subprocess.Popen(self.velorix_in(directory), env=self.xenv, stdout=subprocess.DEVNULL, stderr=err)
        prober = None
        try:
            try:
                window = self.x("xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE,
                                timeout=60).split()[0]
            except subprocess.TimeoutExpired:
                raise RuntimeError("the window did not appear (see %s/velorix.err)" % directory)
            prober = subprocess.Popen([PING, "--window", window, "--threshold-ms", str(WINDOW_GOAL_MS)],
                                      env=self.xenv, stdout=subprocess.PIPE, text=True)
            if not select.select([prober.stdout], [], [], 30)[0] or prober.stdout.readline().strip() != "answering":
                raise RuntimeError("the window does not answer the window manager's ping")
            time.sleep(1.0)  # an idle second first: start-up is over and the window painted
            if full_history:
                self.click(window, CLICK_FULL_HISTORY)
                time.sleep(0.3)
            clicked = time.perf_counter()
            self.click(window, CLICK_SYNC)
            while len(self.cycle_lines(directory)) == before:
                if p.poll() is not None:
                    raise RuntimeError("velorix ended during the cycle (see %s/velorix.err)" % directory)
                if time.perf_counter() - clicked > limit_s:
                    raise RuntimeError("no cycle ended within %d s of the click on the sync button "
                                       "(did the click miss? CLICK_SYNC in bench/bench.py)" % limit_s)
                time.sleep(0.2)
            took = time.perf_counter() - clicked
            time.sleep(1.0)  # the window answers again after the cycle (or never did stop)
            prober.send_signal(signal.SIGTERM)
            out, _ = prober.communicate(timeout=30)
            summary = json.loads(out.strip().splitlines()[-1])
        finally:
            if prober and prober.poll() is None:
                self.end_process(prober)
            self.end_process(p)
        mode, seconds, routines = self.cycle_lines(directory)[-1]
        summary.update(cycle_s=seconds, cycle_mode=mode, cycle_routines=routines, click_to_log_s=took)
        # The ten longest stalls are enough to see where the window stood still.
        summary["stalls"] = sorted(summary["stalls"], key=lambda s: -s["ms"])[:10]
        return summary

    def velorix_in(self, directory, *args):
        return [VELORIX, "--dir", directory] + list(args)

    def measure_window(self):
        log("6. the window during a cycle (a full-history cycle, then a panel that never answers)")
        display = self.start_display()
        self.xenv = dict(self.env, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        hang = None
        try:
            # (a) a full-history cycle ("Enviar Completo" ticked, then the sync button).
            full = os.path.join(self.work, "window-full")
            shutil.rmtree(full, ignore_errors=True)
            self.write_settings(full, ligado="N")
            # What the cycle must send: the same cycle run by `--sync-once --full-history`.
            r = subprocess.run(self.velorix_in(full, "--sync-once", "--full-history"), env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if r.returncode != 0 or not self.cycle_lines(full):
                raise RuntimeError("velorix --sync-once --full-history failed: " + r.stderr.decode(errors="replace"))
            _, sync_once_s, expected = self.cycle_lines(full)[-1]
            a = self.window_cycle(full, True, 1800)
            a["sync_once_cycle_s"] = sync_once_s  # the same cycle without a window, just before
            if a["cycle_routines"] != expected:
                raise RuntimeError("the window's cycle did not send what --sync-once --full-history sends "
                                   "(did the click on \"Enviar Completo\" miss? CLICK_FULL_HISTORY in bench/bench.py):\n"
                                   "  window:      %s\n  --sync-once: %s" % (a["cycle_routines"], expected))
            # (b) a panel that takes the connection and the request and never answers: the summary
            # upload's request limit ends the cycle.
            hang, url, cert, store = self.launch_panel("panel-silent", "--answer", "/app.php=hang")
            silent = os.path.join(self.work, "window-silent")
            shutil.rmtree(silent, ignore_errors=True)
            self.write_settings(silent, url, cert, ligado="N")
            b = self.window_cycle(silent, False, 600)
            received = [n for n in os.listdir(store) if n.endswith(".json")]
            if not b["cycle_routines"].startswith("resumo FALHA") or len(received) != 1:
                raise RuntimeError("the silent panel's cycle was not one unanswered summary upload: %s (%d requests)"
                                   % (b["cycle_routines"], len(received)))
        finally:
            self.end_process(hang)
            self.end_process(self.xvfb)
        ok = a["longest_wait_ms"] < WINDOW_GOAL_MS and b["longest_wait_ms"] < WINDOW_GOAL_MS
        self.results["window"] = dict(full_history=a, silent_panel=b, goal="< %d ms" % WINDOW_GOAL_MS, ok=ok, repeat=1)

    # ------------------------------------------------------------------ report

    def machine(self):
        cpu = ""
        try:
            cpu = next(l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name"))
        except StopIteration:
            pass
        mem = next(int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemTotal")) * 1024
        return dict(cpu=cpu, cores=os.cpu_count(), memory=mem, kernel=platform.release(),
                    os=" ".join(platform.freedesktop_os_release().get(k, "") for k in ("PRETTY_NAME",))
                    if hasattr(platform, "freedesktop_os_release") else "",
                    load_before=self.load_before, load_after=os.getloadavg())

    def table(self):
        mb = lambda b: "%.1f MB" % (b / 2 ** 20)
        r = self.results
        rows = []
        yes = lambda ok: "yes" if ok else "**no**"
        if "summary" in r:
            s = r["summary"]
            rows.append(("1. summary document (`--print-summary`, %d statements)" % s["statements"],
                         "%.2f s" % s["ours_s"], "%.2f s (isql-fb)" % s["reference_s"], "%.2f" % s["ratio"],
                         "<= 1.10", yes(s["ok"])))
        if "uploads" in r:
            u = r["uploads"]
            rows.append(("2. full-history uploads (%d requests)" % u["requests"], "%.2f s" % u["ours_s"],
                         "%.2f s (isql-fb + curl)" % u["reference_s"], "%.2f" % u["ratio"], "<= 1.50", yes(u["ok"])))
            rows.append(("2. peak memory of the uploads", mb(u["peak_rss"]),
                         "3 x %s + 50 MB = %s" % (mb(u["largest_body"]), mb(u["rss_limit"])), "%.2f" % u["rss_ratio"],
                         "<= 1.00", yes(u["rss_ok"])))
        if "store" in r:
            s = r["store"]
            rows.append(("3. stock push (%d products)" % s["products"], "%.2f s" % s["ours_s"],
                         "%.2f s (mariadb replay)" % s["reference_s"], "%.2f" % s["ratio"], "<= 1.25", yes(s["ok"])))
        if "idle" in r:
            i = r["idle"]
            rows.append(("4. idle CPU (%d s, `--headless`)" % round(i["seconds"]), "%.3f s/min" % i["cpu_per_minute"],
                         "", "", "< 0.1 s/min", yes(i["cpu_per_minute"] < 0.1)))
            rows.append(("4. idle resident memory", mb(i["rss"]), "", "", "< 60 MB", yes(i["rss"] < 60 * 2 ** 20)))
        if "startup" in r:
            s = r["startup"]
            rows.append(("5. start-up to the countdown (median of 5)", "%.3f s" % s["to_countdown_s"],
                         "first tick at %.3f s" % s["to_first_tick_s"], "", "< 1 s", yes(s["ok"])))
        if "window" in r:
            w = r["window"]
            for key, what in (("full_history", "a full-history cycle"), ("silent_panel", "a panel that never answers")):
                m = w[key]
                rows.append(("6. window unanswered, %s" % what, seconds_or_ms(m["longest_wait_ms"]),
                             "the cycle: %.1f s" % m["cycle_s"], "", "< %d ms" % WINDOW_GOAL_MS,
                             yes(m["longest_wait_ms"] < WINDOW_GOAL_MS)))
        head = ("measure", "ours", "reference", "ratio", "goal", "met")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(row) + " |" for row in rows]
        return "\n".join(lines)

    def report(self):
        m = self.machine()
        now = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
        # A quick run keeps its own file, so it never replaces the large shop's figures.
        name = "results.json" if self.mode == "full" else "results-quick.json"
        json_path = os.path.join(ROOT, "bench", name)
        # A run of some measures (--only) keeps the other measures' figures of the previous run, each
        # with when, how often, under what load and on how many rows it was taken.
        stamp = dict(measured_at=now, repeat=self.args.repeat, load=[self.load_before[0], m["load_after"][0]],
                     data_rows=sum(self.counts.values()))
        results = {}
        if self.args.only and os.path.exists(json_path):
            previous = json.load(open(json_path))
            earlier = dict(measured_at=previous.get("date", ""), repeat=previous.get("repeat"),
                           load=[previous["machine"]["load_before"][0], previous["machine"]["load_after"][0]],
                           data_rows=sum(previous.get("rows", {}).values()))
            for key, value in previous.get("results", {}).items():
                for k, v in earlier.items():
                    value.setdefault(k, v)
                results[key] = value
        for value in self.results.values():
            # A measure taken once whatever --repeat says carries its own count.
            value.update({k: v for k, v in stamp.items() if k != "repeat" or "repeat" not in value})
        results.update(self.results)
        self.results = results
        runs = {}
        for key, value in results.items():
            runs.setdefault(value["measured_at"], (value, []))[1].append(key)
        if len(runs) == 1:
            heading = ("The latest `bench/run` (%s size), %s. Each measure with a reference is taken %d time(s), "
                       "alternating the program and its reference;" % (self.mode, now, self.args.repeat))
        else:
            heading = "The rows come from %d runs of `bench/run` at %s size (`--only`): %s. A measure with a " \
                      "reference is taken several times, alternating the program and its reference;" % (
                          len(runs), self.mode, "; ".join(
                              "%s on %s (each taken %s time(s), load average %.2f / %.2f, %d ERP rows)"
                              % (", ".join(keys), at, v["repeat"], v["load"][0], v["load"][1], v["data_rows"])
                              for at, (v, keys) in sorted(runs.items(), reverse=True)))
        data = dict(mode=self.mode, date=now, repeat=self.args.repeat, size=self.size, rows=self.counts,
                    generation_s=self.gen_seconds, machine=m, results=self.results)
        json.dump(data, open(json_path, "w"), indent=2, ensure_ascii=False)
        table = self.table()
        print(table)
        if self.mode != "full":
            return
        rows = ", ".join("%s %d" % (k, v) for k, v in sorted(self.counts.items()) if v >= 1000)
        md = RESULTS_MD.format(
            heading=heading, table=table, cpu=m["cpu"], cores=m["cores"],
            mem=m["memory"] / 2 ** 30, os=m["os"], kernel=m["kernel"],
            load="%.2f / %.2f" % (self.load_before[0], m["load_after"][0]),
            rows=rows, total=sum(self.counts.values()), gen=self.gen_seconds, idle=self.args.idle)
        # Only the generated part is replaced; notes written below it stay.
        path = os.path.join(ROOT, "bench", "RESULTS.md")
        begin, end = "<!-- bench/run: generated from here -->\n", "<!-- bench/run: generated up to here -->\n"
        old = open(path).read() if os.path.exists(path) else ""
        if begin in old and end in old:
            md = old[:old.index(begin)] + begin + md + end + old[old.index(end) + len(end):]
        else:
            md = "# Benchmark results\n\n" + begin + md + end
        open(path, "w").write(md)

    def run(self):
        self.load_before = os.getloadavg()
        self.prepare()
        self.start_panel()
        try:
            self.write_settings()
            steps = {"summary": self.measure_summary, "uploads": self.measure_uploads, "store": self.measure_store,
                     "idle": self.measure_idle, "startup": self.measure_startup, "window": self.measure_window}
            for name in self.args.only or steps:
                steps[name]()
        finally:
            self.stop_panel()
        self.report()


RESULTS_MD = """{heading} the table gives the best of each. Times are wall-clock times on a machine
shared with other builds, so they are noisy: the ratios, taken against a reference run in the same
invocation, are the fairer figures.

{table}

## The machine

{cpu}, {cores} cores, {mem:.0f} GB, {os} (Linux {kernel}); load average {load} (start / end of the latest run).

## The data

`velorix-demo-db` ({total} ERP rows in {gen:.0f} s): {rows}. The store table `produto_estoque` is made by
the benchmark in its own MariaDB database: half of its rows carry ERP barcodes, the other half barcodes the
ERP does not have.

## How it is measured

- The ERP database is a copy in the Firebird server's directory; the program (`Banco.ini` with `IP`
  127.0.0.1) and `isql-fb` both go through the server over loopback, so both pay the same client/server
  costs, and the program's memory is its own (the embedded engine would put the page cache in our process,
  and Firebird 3 does not let two processes open the file embedded at once).
- 1: `velorix --print-summary` (start-up included) against `isql-fb` running, in one connection, the
  statements the program ran, captured with `VELORIX_TRACE_SQL` and the parameters written as literals.
- 2: `velorix --sync-once --full-history` ("Enviar Completo", every group ticked) posting to `velorix-panel`
  over HTTPS, against `isql-fb` fetching the same statements plus one `curl` per request the panel received,
  with the same body. Peak memory is the process's maximum resident set (`wait4`).
- 3: `velorix --store-once` (the order watch and the push) against the `mariadb` client replaying, one
  autocommitted statement each, the INSERT and UPDATE statements of the push written as text. The store table
  is reset before each run, and the two runs must leave identical tables.
- 4: `velorix --headless` with a 600-minute interval, CPU time (`/proc/<pid>/stat`) over {idle} s from 3 s
  after launch, and the resident set at the end.
- 5: `velorix --headless --trace-countdown`: from launch to the countdown's first text (start-up done, timer
  armed) and to its first tick, which comes one timer period (1 s) after the countdown starts.
- 6: the desktop program with its window on a private Xvfb (no window manager, no tray), once per case:
  `velorix-window-ping` (tools/windowping) sends the window manager's `_NET_WM_PING` to the window every
  20 ms and times each answer, which the toolkit sends from the window's event loop; the figure is the
  longest wait from a second before the click to a second after the cycle's line in the log. The cycle is
  started as a user does (`xdotool` clicks): (a) "Enviar Completo" and "Sincronizar com banco web" against
  the panel stand-in, which must send what `--sync-once --full-history` sends; (b) "Sincronizar com banco
  web" against a second stand-in that takes the summary upload and never answers (`--answer
  /app.php=hang`), so the request's time limit ends the cycle. "The cycle" is its length from the log.
"""


def seconds_or_ms(ms):
    return "%.1f s" % (ms / 1000) if ms >= 1000 else "%.0f ms" % ms


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--quick", action="store_true", help="a small shop: a couple of minutes")
    ap.add_argument("--repeat", type=int, default=None, help="runs of each measure (best taken)")
    ap.add_argument("--idle", type=int, default=None, help="seconds of the idle measure")
    ap.add_argument("--regenerate", action="store_true", help="make the data again")
    ap.add_argument("--no-build", action="store_true", help="(bench/run) do not build")
    ap.add_argument("--only", action="append", choices=["summary", "uploads", "store", "idle", "startup", "window"],
                    help="run only this measure (repeatable); the others keep their figures of the last run")
    args = ap.parse_args()
    if args.repeat is None:
        args.repeat = 3 if args.quick else 2
    if args.idle is None:
        args.idle = 20 if args.quick else 60
    Bench(args).run()


if __name__ == "__main__":
    main()
