from dataclasses import dataclass
from typing import Any, Callable, Dict, Hashable, Iterable, List, Optional, Sequence, Set, Tuple, Union, overload

__version__: str

@dataclass(frozen=True)
class Result:
    communities: List[Set[Hashable]]
    fitness: float
    q: float
    generations: int
    genome: List[int]
    elapsed_ms: int
    community_count: int
    seed: Optional[int]
    stopped: bool
    history: List[Tuple[int, float, float, float, int, int]]
    link_communities: List[List[Tuple[Hashable, Hashable]]]
    def to_node_membership(self) -> Dict[Hashable, Set[int]]: ...
    def to_igraph_cover(self, graph: Any) -> Any: ...
    def write(self, prefix: Any) -> Dict[str, str]: ...

def number_nodes(
    edges: Iterable[Tuple[Hashable, Hashable]],
) -> Tuple[List[Hashable], List[int], List[int]]: ...
@overload
def find_communities(
    graph: Any,
    *,
    generations: int = ...,
    population: int = ...,
    crossover: float = ...,
    mutation: float = ...,
    method: int = ...,
    until_converged: bool = ...,
    seed: Optional[int] = ...,
    threads: Optional[int] = ...,
    progress: Optional[Callable[[int, float], Any]] = ...,
    time_limit: Optional[float] = ...,
    checkpoint: Optional[str] = ...,
    checkpoint_every: float = ...,
    resume: Optional[str] = ...,
    runs: None = ...,
    search: str = ...,
    genes: Union[str, int] = ...,
) -> Result: ...
@overload
def find_communities(
    graph: Any,
    *,
    generations: int = ...,
    population: int = ...,
    crossover: float = ...,
    mutation: float = ...,
    method: int = ...,
    until_converged: bool = ...,
    seed: Optional[int] = ...,
    threads: Optional[int] = ...,
    progress: Optional[Callable[[int, float], Any]] = ...,
    time_limit: Optional[float] = ...,
    runs: int,
    search: str = ...,
    genes: Union[str, int] = ...,
) -> Consensus: ...
@dataclass(frozen=True)
class Consensus:
    communities: List[Set[Hashable]]
    share: List[float]
    node_share: Dict[Hashable, Dict[int, float]]
    left_out: Set[Hashable]
    agreement: Optional[float]
    runs: List[Result]
    warnings: List[str]
    def table(self) -> List[Dict[str, Any]]: ...
    def write(self, prefix: Any) -> Dict[str, str]: ...

def consensus(
    results_or_covers: Sequence[Any], *, jaccard: float = ..., min_share: float = ...
) -> Consensus: ...
