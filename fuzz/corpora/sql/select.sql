select a.ID, a."Name" from ADRESY a where a.OBEC = :OBEC and a.TEXT <> ':ne' -- :ani
order by a.ID rows 10