"""Generated inputs shared by the Python benchmarks: a config-like text, a text of
records (with the same data as JSON) and a folder of small real-world-shaped files.

Every generator is deterministic, so runs on different days compare. The texts
stay inside what every peer reads alike (no dates, no YAML 1.1 booleans such as
`yes`, no octal-looking numbers), so the loaders' results can be compared.
"""

import json
import os


def config_text(target_bytes):
    """The same shape as bench/config_text.cc: services with scalars of every
    kind, comments, flow collections and folded text."""
    parts = ["# generated service configuration\nversion: 3\nservices:\n"]
    size = len(parts[0])
    i = 0
    while size < target_bytes:
        n = str(i)
        block = (
            f"  service-{n}:\n"
            f"    image: \"registry.example.com/team/app-{n}:1.{i % 17}\"\n"
            f"    replicas: {i % 5 + 1}\n"
            f"    enabled: {'true' if i % 3 else 'false'}\n"
            "    # ports exposed to the mesh\n"
            "    ports:\n"
            f"      - name: http\n        port: {8000 + i % 1000}\n"
            f"      - name: metrics\n        port: {9000 + i % 1000}\n"
            "    env:\n"
            "      LOG_LEVEL: info\n"
            f"      REGION: 'eu-west-{i % 3}'\n"
            f"      TIMEOUT_MS: {250 * (i % 8 + 1)}  # per request\n"
            f"    labels: {{tier: backend, owner: team-{i % 11}}}\n"
            "    hosts: [alpha.internal, beta.internal, gamma.internal]\n"
            f"    description: >\n      Service number {n} handles requests for\n"
            "      the example workload.\n"
        )
        parts.append(block)
        size += len(block)
        i += 1
    return "".join(parts)


_CITIES = ["Lisbon", "Osaka", "Denver", "Nairobi", "Tallinn", "Quito", "Perth"]


def record(i):
    """One record of five keys: the JSON-shaped data most services exchange."""
    return {
        "id": i,
        "name": f"user-{i:06d} {_CITIES[i % len(_CITIES)]}",
        "email": f"user{i}@example.org",
        "active": i % 4 != 0,
        "score": round((i * 7919 % 10007) / 100.0, 2),
    }


def records_text(count, with_json=True):
    """`count` records as a block sequence of block mappings, and the same data
    as compact JSON (None without `with_json`)."""
    lines = []
    for i in range(count):
        r = record(i)
        lines.append(
            f"- id: {r['id']}\n"
            f"  name: {r['name']}\n"
            f"  email: {r['email']}\n"
            f"  active: {'true' if r['active'] else 'false'}\n"
            f"  score: {r['score']!r}\n"
        )
    if not with_json:
        return "".join(lines), None
    data = [record(i) for i in range(count)]
    return "".join(lines), json.dumps(data, separators=(",", ":"))


def records_text_of_size(target_bytes):
    """The records text grown to about `target_bytes` (for memory figures)."""
    count = max(1, target_bytes // 100)
    for _ in range(2):  # records grow with their number: correct the estimate once
        text = records_text(count, with_json=False)[0]
        count = max(1, int(count * target_bytes / len(text)))
    return records_text(count, with_json=False)[0]


def _ci_config(i):
    jobs = []
    for j in range(2 + i % 4):
        jobs.append(
            f"test-{j}:\n"
            f"  <<: *job_defaults\n"
            f"  stage: test\n"
            f"  script:\n"
            f"    - make test SHARD={j}\n"
            f"    - ./tools/report --shard {j} --out reports/{j}.xml\n"
            f"  artifacts:\n"
            f"    paths: [reports/]\n"
            f"    expire_in: 1 week\n"
        )
    return (
        "# CI pipeline\n"
        "stages: [build, test, deploy]\n"
        "variables:\n"
        f"  DOCKER_IMAGE: registry.example.com/ci/builder:{i % 9}.{i % 4}\n"
        "  GIT_DEPTH: 10\n"
        ".job_defaults: &job_defaults\n"
        "  image: $DOCKER_IMAGE\n"
        "  retry: 2\n"
        "  tags: [linux, docker]\n"
        "  before_script:\n"
        "    - export PATH=$PWD/bin:$PATH\n"
        "    - echo \"starting job $CI_JOB_NAME\"\n"
        "build:\n"
        "  <<: *job_defaults\n"
        "  stage: build\n"
        "  script:\n"
        "    - make -j4 all\n"
        "  cache: {key: build-cache, paths: [build/]}\n"
        + "".join(jobs)
        + "deploy:\n"
        "  <<: *job_defaults\n"
        "  stage: deploy\n"
        "  when: manual\n"
        "  script: |\n"
        "    ./deploy.sh --env production\n"
        "    ./notify.sh \"deployed $CI_COMMIT_SHA\"\n"
    )


def _manifest(i):
    containers = []
    for j in range(1 + i % 3):
        containers.append(
            f"        - name: app-{j}\n"
            f"          image: \"registry.example.com/apps/svc-{i}:{j}.{i % 13}\"\n"
            "          ports:\n"
            f"            - containerPort: {8080 + j}\n"
            "              protocol: TCP\n"
            "          resources:\n"
            "            limits: {cpu: 500m, memory: 256Mi}\n"
            "            requests: {cpu: 100m, memory: 128Mi}\n"
            "          env:\n"
            "            - name: LOG_LEVEL\n"
            "              value: info\n"
            "            - name: FEATURE_FLAGS\n"
            f"              value: \"a,b,{i % 7}\"\n"
        )
    return (
        "apiVersion: apps/v1\n"
        "kind: Deployment\n"
        "metadata:\n"
        f"  name: svc-{i}\n"
        "  namespace: production\n"
        "  labels: &labels\n"
        f"    app: svc-{i}\n"
        f"    team: team-{i % 17}\n"
        "    tier: backend\n"
        "  annotations:\n"
        f"    description: 'Deployment of service {i}, generated for the benchmark'\n"
        "spec:\n"
        f"  replicas: {1 + i % 5}\n"
        "  selector:\n"
        "    matchLabels: *labels\n"
        "  template:\n"
        "    metadata:\n"
        "      labels: *labels\n"
        "    spec:\n"
        "      containers:\n"
        + "".join(containers)
    )


def _compose(i):
    services = []
    for j in range(2 + i % 5):
        services.append(
            f"  worker-{j}:\n"
            "    <<: *service_defaults\n"
            f"    image: example/worker:{j}.{i % 6}\n"
            f"    command: [\"python\", \"-m\", \"worker\", \"--queue\", \"q{j}\"]\n"
            "    environment:\n"
            f"      QUEUE: q{j}\n"
            f"      CONCURRENCY: {1 + j % 4}\n"
            "    depends_on: [db, cache]\n"
        )
    return (
        "version: \"3.8\"\n"
        "x-service-defaults: &service_defaults\n"
        "  restart: unless-stopped\n"
        "  logging:\n"
        "    driver: json-file\n"
        "    options: {max-size: 10m, max-file: \"3\"}\n"
        "  networks: [backend]\n"
        "services:\n"
        "  db:\n"
        "    image: postgres:16\n"
        "    environment:\n"
        "      POSTGRES_PASSWORD: example\n"
        f"      POSTGRES_DB: app_{i}\n"
        "    volumes:\n"
        "      - db-data:/var/lib/postgresql/data\n"
        "  cache:\n"
        "    image: redis:7\n"
        + "".join(services)
        + "networks:\n"
        "  backend: {}\n"
        "volumes:\n"
        "  db-data: {}\n"
    )


def small_files(count):
    """`count` small files in a realistic mix: CI pipelines with a merged job
    template, Kubernetes manifests with an anchored label set, compose files
    with merged service defaults. Returns (name, text) pairs."""
    makers = [("ci", _ci_config), ("deploy", _manifest), ("compose", _compose)]
    files = []
    for i in range(count):
        kind, make = makers[i % len(makers)]
        files.append((f"{kind}-{i:05d}.yaml", make(i)))
    return files


def write_small_files(folder, count):
    os.makedirs(folder, exist_ok=True)
    for name, text in small_files(count):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)


def read_folder(folder):
    texts = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            texts.append(f.read())
    return texts
